#include "archive/station_name.h"

namespace kestavon::archive {

std::string StationNameProblem(std::string_view name) {
  size_t at = 0;
  while (at < name.size()) {
    const auto lead = static_cast<unsigned char>(name[at]);
    // The length a lead byte announces, and the least code point of that
    // length (longer forms of smaller ones are no UTF-8).
    size_t length = 1;
    char32_t point = lead;
    char32_t least = 0;
    if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, point = lead & 0x07, least = 0x10000;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, point = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, point = lead & 0x1F, least = 0x80;
    } else if (lead >= 0x80) {
      return "the station name is not UTF-8 text";
    }
    if (name.size() - at < length) return "the station name is not UTF-8 text";
    for (size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(name[at + i]);
      if ((next & 0xC0) != 0x80) return "the station name is not UTF-8 text";
      point = point << 6 | (next & 0x3F);
    }
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
      return "the station name is not UTF-8 text";
    }
    // C0, DEL and C1: line breaks, tabs and escapes would break the lines
    // and columns the name is written into.
    if (point < 0x20 || (point >= 0x7F && point <= 0x9F)) return "the station name holds control characters";
    at += length;
  }
  return {};
}

}  // namespace kestavon::archive
