// Arbitrary language files: any content must give texts, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "lang/language.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    cs::Language lang;
    lang.loadFromString(text, size > 0 ? data[0] % 13 - 1 : 0);
    for (int n = 0; n < cs::Language::kMessageCount; ++n)
        (void)lang.message(static_cast<cs::Msg>(n));
    (void)lang.text("mif");
    (void)cs::expandLineBreaks(text);
    return 0;
}
