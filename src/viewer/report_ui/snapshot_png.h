// The window snapshot as a PNG: at most 256 colours, the window's grey
// (look::kWindowGrey) fully transparent, so the picture sits on any background.
// The conversion runs inside the program; no outside converter is started.
#pragma once

#include <QImage>
#include <QString>

#include "viewer/shared/window_look.h"

namespace kestavon {

// An indexed copy of `image` with at most 256 palette entries: the exact
// colours when there are no more than 256 of them (a window picture usually
// has far fewer), otherwise a colour cube with the grey kept as an exact
// entry. The grey's entry is fully transparent; every other entry is opaque.
QImage PalettedWithTransparentGrey(const QImage& image);

// Reads the BMP at bmpPath, writes the PNG at pngPath and, once the PNG is
// complete, removes the BMP. False when the BMP cannot be read or the PNG
// cannot be written; the BMP then stays and no partial PNG is left.
bool ConvertSnapshotToPng(const QString& bmpPath, const QString& pngPath);

}  // namespace kestavon
