#pragma once
// Reads a software image file into a code-block tree, reporting on memo lines as it goes.
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "loader/code_block_tree.h"

namespace cs::loader {

struct LoaderTexts;

struct ImageReadResult {
    int result = 0;  // 0 read to its end, 1 could not be opened
    std::unique_ptr<TCodeBlockTree> tree;
    // Line numbers (from 1) of lines that failed their check, in file order.
    std::vector<long> badLines;
};

using MemoFn = std::function<void(const std::string&)>;

// Takes the next line of at most kMaxLineChars characters, line end included. A CR LF line
// end reads as LF, as a text-mode read does. False at the end of the input.
bool nextImageLine(std::istream& in, std::string& line);

// Reads records from a stream. memo receives "Checksum error at line " lines.
ImageReadResult readImageStream(std::istream& in, const LoaderTexts& texts, const MemoFn& memo);
// Opens and reads a file: "Could not open " + name when it cannot be opened, else
// "Processing file. . . " and the stream's lines.
ImageReadResult readImageFile(const std::string& path, const LoaderTexts& texts,
                              const MemoFn& memo);

}  // namespace cs::loader
