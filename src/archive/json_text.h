// JSON strings for the archive's outputs. Source paths and station names are
// the bytes the user gave: what is not UTF-8 becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace kestavon::archive {

// Appends `text` as a JSON string, quotes included.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace kestavon::archive
