/*
 * Reads an image one line at a time: each line is parsed as an S-record and checked, and its data
 * bytes go into the code-block tree. Every failed line is added to badLines and reported on the
 * memo with its number. The tree is rebuilt once, after the last line.
 */
#include "loader/image_reader.h"

#include <fstream>

#include "loader/hex_record.h"
#include "loader/loader_texts.h"

namespace cs::loader {

bool nextImageLine(std::istream& in, std::string& line) {
    line.clear();
    // The cap splits a longer line, and the rest is read and numbered as a further line.
    while (line.size() < kMaxLineChars) {
        const int c = in.get();
        if (c == std::char_traits<char>::eof()) break;
        // The file is opened in binary mode, so the CR of a CR LF pair is dropped here; a lone CR
        // stays in the line.
        if (c == '\r' && in.peek() == '\n') continue;
        line.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    return !line.empty();
}

ImageReadResult readImageStream(std::istream& in, const LoaderTexts& texts, const MemoFn& memo) {
    ImageReadResult out;
    out.tree = std::make_unique<TCodeBlockTree>();
    std::string line;
    long number = 0;
    while (nextImageLine(in, line)) {
        ++number;
        const THexRecord record = parseLine(line);
        bool good = verifyRecord(record);
        if (record.isData() && !record.data.empty()) {
            // A range that runs past the 32-bit address space cannot be placed: the line is
            // as wrong as one with a bad checksum.
            if (!out.tree->insert(record.address, record.data.data(),
                                  static_cast<uint32_t>(record.data.size())))
                good = false;
        }
        if (!good) {
            out.badLines.push_back(number);
            memo(texts.get(TextId::ChecksumError) + std::to_string(number));
        }
    }
    // This runs even when some lines failed, so the tree holds every line that could be inserted.
    out.tree->rebuild();
    return out;
}

ImageReadResult readImageFile(const std::string& path, const LoaderTexts& texts,
                              const MemoFn& memo) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        memo(texts.get(TextId::CouldNotOpen) + path);
        ImageReadResult out;
        // A file that cannot be opened leaves the tree null, and nothing is read.
        out.result = 1;
        return out;
    }
    memo(texts.get(TextId::ProcessingFile));
    return readImageStream(in, texts, memo);
}

}  // namespace cs::loader
