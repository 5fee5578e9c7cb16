// libFuzzer target: the image reader on arbitrary file contents.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "loader/image_reader.h"
#include "loader/loader_texts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    cs::loader::LoaderTexts texts;
    auto result = cs::loader::readImageStream(in, texts, [](const std::string&) {});
    // The blocks must be ordered, separate and sized as they claim.
    uint64_t previousEnd = 0;
    bool first = true;
    uint64_t total = 0;
    for (const auto* block : result.tree->blocks()) {
        if (block->data.size() != block->size()) __builtin_trap();
        if (!first && block->start <= previousEnd + 1) __builtin_trap();
        previousEnd = block->end;
        first = false;
        total += block->size();
    }
    if (total != result.tree->totalSize()) __builtin_trap();
    return 0;
}
