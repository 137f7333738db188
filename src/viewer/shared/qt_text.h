// The program keeps texts as Windows-1252 bytes; the window shows QStrings.
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "decode/windows1252.h"

namespace kestavon {

inline QString FromWindows1252(std::string_view bytes) {
  // Plain ASCII, by far the common case, needs no table.
  bool ascii = true;
  for (const char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
  return QString::fromStdString(Windows1252ToUtf8(bytes));
}

inline std::string ToWindows1252(const QString& text) {
  return Utf8ToWindows1252(text.toStdString());
}

}  // namespace kestavon
