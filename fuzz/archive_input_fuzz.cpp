// What the archive takes from the user and from captures as text: receive
// times, the times of --from and --to, channel lists, and the JSON strings
// of paths and station names.
//
// Input: a selector byte, then the text. Checks: a receive time that reads
// as an instant is written back to the same text in the station form; a user
// time reads back from its ISO 8601 form to the same instant; a channel list
// holds channels 0..23 only; a JSON string is valid UTF-8 without raw control
// characters, quoted, and keeps every well-formed character; a station name
// is refused exactly when it is no UTF-8 or holds control characters.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "archive/archive_export.h"
#include "archive/archive_time.h"
#include "archive/json_text.h"
#include "archive/station_name.h"
#include "fuzz_support.h"

namespace {

using namespace kestavon::archive;

// Well-formed UTF-8 as RFC 3629 has it: no overlong forms, no surrogates,
// nothing past U+10FFFF.
bool ValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<uint8_t>(text[i]);
    const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || i + length > text.size()) return false;
    uint32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    const uint32_t lowest = length == 1 ? 0 : length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 4) {
    case 0:
      if (const std::optional<int64_t> instant = ReceiveInstant(text)) {
        const std::string station = kestavon::axis::TimeText(*instant);
        KESTAVON_FUZZ_CHECK(ReceiveInstant(station) == instant);
        if (text[4] == '-' && text[10] == ' ') KESTAVON_FUZZ_CHECK(station == text);
        // The archive keeps no text for one in station form, and gives back
        // the station form: only the station form itself may be taken so.
        KESTAVON_FUZZ_CHECK(InStationForm(text) == (station == text));
      }
      break;
    case 1:
      for (bool endOfDay : {false, true}) {
        if (const std::optional<int64_t> instant = ParseUserTime(text, endOfDay)) {
          KESTAVON_FUZZ_CHECK(ParseUserTime(IsoUtc(*instant), false) == instant);
        }
      }
      break;
    case 2: {
      std::string error;
      const std::optional<std::vector<int>> channels = ParseChannelList(text, error);
      KESTAVON_FUZZ_CHECK(channels.has_value() == error.empty());
      if (channels) {
        for (int channel : *channels) KESTAVON_FUZZ_CHECK(channel >= 0 && channel < 24);
      }
      break;
    }
    default: {
      std::string json;
      AppendJsonString(json, text);
      KESTAVON_FUZZ_CHECK(json.size() >= 2 && json.front() == '"' && json.back() == '"');
      KESTAVON_FUZZ_CHECK(ValidUtf8(json));
      for (char c : json) KESTAVON_FUZZ_CHECK(static_cast<uint8_t>(c) >= 0x20 && c != 0x7F);
      if (ValidUtf8(text) && text.find_first_of("\"\\") == std::string_view::npos) {
        bool plain = true;
        for (char c : text) plain = plain && static_cast<uint8_t>(c) >= 0x20 && c != 0x7F;
        if (plain) KESTAVON_FUZZ_CHECK(json.substr(1, json.size() - 2) == text);
      }
      // A station name is taken exactly when it is UTF-8 without C0, DEL or
      // C1 control characters (U+0080..U+009F are C2 80..C2 9F).
      bool controls = false;
      for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<uint8_t>(text[i]);
        controls = controls || c < 0x20 || c == 0x7F ||
                   (c == 0xC2 && i + 1 < text.size() && static_cast<uint8_t>(text[i + 1]) >= 0x80 &&
                    static_cast<uint8_t>(text[i + 1]) <= 0x9F);
      }
      KESTAVON_FUZZ_CHECK(StationNameProblem(text).empty() == (ValidUtf8(text) && !controls));
      break;
    }
  }
  return 0;
}
