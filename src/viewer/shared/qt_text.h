// The program keeps texts as Windows-1252 bytes and paths as the file
// system's bytes; the window shows QStrings.
#pragma once

#include <QFile>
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

// Texts shown in the window become Windows-1252 bytes (the reports' texts).
inline std::string ToWindows1252(const QString& text) {
  return Utf8ToWindows1252(text.toStdString());
}

// A path (or a text built from one) in the file system's encoding, for the
// window; bytes that encoding cannot decode still show.
inline QString FromPathBytes(std::string_view bytes) {
  return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

// A path from the window or a dialog as the file system's bytes.
inline std::string ToPathBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace kestavon
