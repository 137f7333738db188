#include "viewer/report_ui/snapshot_png.h"

#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QImageWriter>
#include <QList>
#include <cerrno>
#include <fstream>
#include <iterator>

#include "reports/output_file.h"

namespace kestavon {
namespace {

constexpr int kMaxColours = 256;

// Levels of the colour cube used when a picture has more than 256 colours:
// 6 x 7 x 6 = 252 entries plus the grey. Green gets one level more because
// the eye tells green shades apart best. No cube colour equals the grey.
constexpr int kRedLevels = 6;
constexpr int kGreenLevels = 7;
constexpr int kBlueLevels = 6;

int Level(int component, int levels) { return (component * (levels - 1) + 127) / 255; }
int LevelValue(int level, int levels) { return (level * 255 + (levels - 1) / 2) / (levels - 1); }

QRgb Entry(QRgb colour) {
  const QRgb opaque = colour | 0xFF000000u;
  return opaque == look::kWindowGrey ? qRgba(qRed(opaque), qGreen(opaque), qBlue(opaque), 0) : opaque;
}

QImage ExactPalette(const QImage& rgb, const QList<QRgb>& colours, const QHash<QRgb, int>& index) {
  QImage result(rgb.size(), QImage::Format_Indexed8);
  QList<QRgb> table;
  for (QRgb colour : colours) table.append(Entry(colour));
  result.setColorTable(table);
  for (int y = 0; y < rgb.height(); ++y) {
    uchar* out = result.scanLine(y);
    for (int x = 0; x < rgb.width(); ++x) out[x] = static_cast<uchar>(index.value(rgb.pixel(x, y)));
  }
  return result;
}

QImage CubePalette(const QImage& rgb) {
  QList<QRgb> table = {Entry(look::kWindowGrey)};
  for (int r = 0; r < kRedLevels; ++r) {
    for (int g = 0; g < kGreenLevels; ++g) {
      for (int b = 0; b < kBlueLevels; ++b) {
        table.append(qRgb(LevelValue(r, kRedLevels), LevelValue(g, kGreenLevels),
                          LevelValue(b, kBlueLevels)));
      }
    }
  }
  QImage result(rgb.size(), QImage::Format_Indexed8);
  result.setColorTable(table);
  for (int y = 0; y < rgb.height(); ++y) {
    uchar* out = result.scanLine(y);
    for (int x = 0; x < rgb.width(); ++x) {
      const QRgb c = rgb.pixel(x, y);
      if (c == look::kWindowGrey) {
        out[x] = 0;
        continue;
      }
      const int cube = (Level(qRed(c), kRedLevels) * kGreenLevels + Level(qGreen(c), kGreenLevels)) *
                           kBlueLevels +
                       Level(qBlue(c), kBlueLevels);
      out[x] = static_cast<uchar>(1 + cube);
    }
  }
  return result;
}

}  // namespace

QImage PalettedWithTransparentGrey(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  QList<QRgb> colours;
  QHash<QRgb, int> index;
  for (int y = 0; y < rgb.height() && colours.size() <= kMaxColours; ++y) {
    for (int x = 0; x < rgb.width(); ++x) {
      const QRgb c = rgb.pixel(x, y);  // RGB32 pixels read back opaque
      if (index.contains(c)) continue;
      index.insert(c, static_cast<int>(colours.size()));
      colours.append(c);
      if (colours.size() > kMaxColours) break;
    }
  }
  return colours.size() <= kMaxColours ? ExactPalette(rgb, colours, index) : CubePalette(rgb);
}

bool EncodeSnapshotPng(const QImage& image, QByteArray& png) {
  png.clear();
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  return QImageWriter(&buffer, "png").write(PalettedWithTransparentGrey(image));
}

bool ConvertSnapshotToPng(const std::string& bmpPath, const std::string& pngPath, std::error_code* why) {
  const auto fail = [&why](std::error_code reason) {
    if (why != nullptr) *why = reason;
    return false;
  };
  std::ifstream in(bmpPath, std::ios::binary);
  if (!in) return fail(std::error_code(errno, std::generic_category()));
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  QImage bmp;
  if (in.bad() || !bmp.loadFromData(QByteArray::fromStdString(bytes), "BMP")) {
    return fail(std::make_error_code(std::errc::invalid_argument));
  }
  QByteArray png;
  if (!EncodeSnapshotPng(bmp, png)) return fail(std::make_error_code(std::errc::io_error));
  const OutputResult written = WriteOutputFile(pngPath, {}, [&png](OutputFile& file) {
    file.Write(std::string_view(png.constData(), static_cast<size_t>(png.size())));
  });
  if (!written.ok()) return fail(written.error);
  ::unlink(bmpPath.c_str());
  return true;
}

bool ConvertSnapshotToPng(const QString& bmpPath, const QString& pngPath) {
  return ConvertSnapshotToPng(QFile::encodeName(bmpPath).toStdString(), QFile::encodeName(pngPath).toStdString());
}

}  // namespace kestavon
