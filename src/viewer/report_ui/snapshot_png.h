// The window snapshot as a PNG: at most 256 colours, the window's grey
// (look::kWindowGrey) fully transparent, so the picture sits on any background.
// The conversion runs inside the program; no outside converter is started.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <string>
#include <system_error>

#include "viewer/shared/window_look.h"

namespace kestavon {

// An indexed copy of `image` with at most 256 palette entries: the picture's
// own colours when there are no more than 256 of them (a window picture
// usually has far fewer), otherwise a palette made for the picture (its
// large areas' colours exactly, the rest by median cut) with the grey kept
// as an exact entry. The grey's entry is fully transparent; every other
// entry is opaque.
QImage PalettedWithTransparentGrey(const QImage& image);

// `image` as the snapshot's PNG bytes (PalettedWithTransparentGrey); false
// when it cannot be encoded.
bool EncodeSnapshotPng(const QImage& image, QByteArray& png);

// Reads the BMP at bmpPath, writes the PNG at pngPath (complete or not at
// all, see OutputFile) and then removes the BMP. False when the BMP cannot be
// read or the PNG cannot be written; the BMP then stays, an earlier PNG is
// untouched, and `why` (when given) receives the reason. Paths are the file
// system's bytes.
bool ConvertSnapshotToPng(const std::string& bmpPath, const std::string& pngPath,
                          std::error_code* why = nullptr);
bool ConvertSnapshotToPng(const QString& bmpPath, const QString& pngPath);

}  // namespace kestavon
