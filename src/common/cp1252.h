#pragma once
// Texts of the tool's files (names, units, enumeration and group names, calibration names,
// version texts, ini and language texts) are single bytes of the Windows code page 1252, and
// a damaged or foreign file may hold any byte. The model keeps such texts as the bytes they
// are, so that a file is written back byte for byte; these conversions are for showing them
// (terminal, JSON) and for taking a name typed on a UTF-8 terminal.
#include <optional>
#include <string>
#include <string_view>

namespace cs {

// Every byte as its code page 1252 character, in UTF-8. The five bytes the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1 control of the same number, as
// Windows itself converts them, so no byte is lost and the result is always valid UTF-8.
std::string cp1252ToUtf8(std::string_view bytes);

// For texts that may have been edited on either system (ini and language files): text that is
// valid UTF-8 as it stands, otherwise the code page 1252 reading of its bytes.
std::string textToUtf8(std::string_view bytes);

// The code page 1252 bytes of a UTF-8 text; none when the text is not valid UTF-8 or holds a
// character the code page lacks.
std::optional<std::string> utf8ToCp1252(std::string_view utf8);

bool isValidUtf8(std::string_view text);

}  // namespace cs
