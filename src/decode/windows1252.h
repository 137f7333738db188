// The program keeps texts as Windows-1252 bytes, one byte per character, as
// captures and report files hold them. These convert at the program's edges.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestavon {

// Every byte becomes its Windows-1252 character. The five bytes that code page
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the
// same number, as Windows does, so no byte is lost.
std::string Windows1252ToUtf8(std::string_view bytes);

// UTF-8 back to Windows-1252; a character the code page lacks, or a malformed
// sequence, becomes "?".
std::string Utf8ToWindows1252(std::string_view utf8);

// The same, or nothing when a character would be lost on the way.
std::optional<std::string> Utf8ToWindows1252Exact(std::string_view utf8);

// The Unicode code point of one Windows-1252 byte.
char32_t Windows1252CodePoint(unsigned char byte);

}  // namespace kestavon
