// A plot as a file: PNG or SVG, chosen by the path's extension.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <optional>

#include "viewer/plots/plot_scene.h"

namespace kestavon::plots_window {

enum class PictureFormat { Png, Svg };

// By extension, any case: ".png" or ".svg"; anything else has no format.
std::optional<PictureFormat> PictureFormatOf(const QString& path);

// The picture's bytes; empty when it could not be made. `outOfMemory`, when
// given, tells whether that was for want of memory for the picture.
QByteArray PictureBytes(const PlotScene& scene, QSize size, PictureFormat format, bool* outOfMemory = nullptr);

}  // namespace kestavon::plots_window
