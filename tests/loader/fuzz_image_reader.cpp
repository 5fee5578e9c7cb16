// libFuzzer target: the image reader on arbitrary file contents.
#include <cstddef>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>

#include "loader/hex_record.h"
#include "loader/image_reader.h"
#include "loader/loader_texts.h"

namespace {

// What the blocks must hold: every placed record's bytes, the later record winning.
std::map<uint64_t, uint8_t> expectedBytes(const std::string& text) {
    std::map<uint64_t, uint8_t> bytes;
    std::istringstream in(text);
    std::string line;
    while (cs::loader::nextImageLine(in, line)) {
        const auto record = cs::loader::parseLine(line);
        if (!record.isData() || record.data.empty()) continue;
        if (uint64_t(record.address) + record.data.size() - 1 > 0xFFFFFFFFu) continue;
        for (size_t i = 0; i < record.data.size(); ++i)
            bytes[uint64_t(record.address) + i] = record.data[i];
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    cs::loader::LoaderTexts texts;
    auto result = cs::loader::readImageStream(in, texts, [](const std::string&) {});
    // The blocks must be ordered, separate and sized as they claim, and hold each address once
    // with the bytes of the last record that placed it.
    const auto expected = expectedBytes(text);
    uint64_t previousEnd = 0;
    bool first = true;
    uint64_t total = 0;
    for (const auto* block : result.tree->blocks()) {
        if (block->data.size() != block->size()) __builtin_trap();
        if (!first && block->start <= previousEnd + 1) __builtin_trap();
        previousEnd = block->end;
        first = false;
        total += block->size();
        for (uint64_t a = block->start; a <= block->end; ++a) {
            const auto it = expected.find(a);
            if (it == expected.end() || it->second != block->data[a - block->start])
                __builtin_trap();
        }
    }
    if (total != result.tree->totalSize() || total != expected.size()) __builtin_trap();
    return 0;
}
