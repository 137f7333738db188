// Text for standard error, where file names are shown to a person: a name
// holding an escape sequence or a line feed would drive the terminal or
// break the one line each file gets.
#pragma once

#include <string>
#include <string_view>

namespace kestavon {

// `text` with every control character written as \xNN (two capital hex
// digits): the bytes 0x00-0x1F and 0x7F, the C1 controls U+0080-U+009F as
// their two UTF-8 bytes, and a lone byte 0x80-0x9F that is not part of a
// UTF-8 character. Everything else, names in other encodings included, is
// kept byte for byte.
std::string TerminalText(std::string_view text);

}  // namespace kestavon
