#include "viewer/report_ui/snapshot_png.h"

#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QImageWriter>
#include <QList>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <iterator>

#include "reports/output_file.h"

namespace kestavon {
namespace {

constexpr int kMaxColours = 256;

// A colour of the picture and how many pixels have it.
struct Counted {
  QRgb colour;
  qint64 pixels;
};

QRgb Entry(QRgb colour) {
  const QRgb opaque = colour | 0xFF000000u;
  return opaque == look::kWindowGrey ? qRgba(qRed(opaque), qGreen(opaque), qBlue(opaque), 0) : opaque;
}

int Component(QRgb colour, int channel) {
  return channel == 0 ? qRed(colour) : channel == 1 ? qGreen(colour) : qBlue(colour);
}

QImage Indexed(const QImage& rgb, const QList<QRgb>& table, const QHash<QRgb, int>& index) {
  QImage result(rgb.size(), QImage::Format_Indexed8);
  result.setColorTable(table);
  for (int y = 0; y < rgb.height(); ++y) {
    uchar* out = result.scanLine(y);
    for (int x = 0; x < rgb.width(); ++x) out[x] = static_cast<uchar>(index.value(rgb.pixel(x, y)));
  }
  return result;
}

// One box of the median cut: a run of colours in `colours`.
struct Box {
  qsizetype begin;
  qsizetype end;
  int channel = 0;  // the component with the widest range
  int range = 0;
  qint64 pixels = 0;
};

Box Measured(const QList<Counted>& colours, qsizetype begin, qsizetype end) {
  Box box{begin, end};
  int low[3] = {255, 255, 255};
  int high[3] = {0, 0, 0};
  for (qsizetype i = begin; i < end; ++i) {
    box.pixels += colours[i].pixels;
    for (int c = 0; c < 3; ++c) {
      low[c] = std::min(low[c], Component(colours[i].colour, c));
      high[c] = std::max(high[c], Component(colours[i].colour, c));
    }
  }
  for (int c = 0; c < 3; ++c) {
    if (high[c] - low[c] > box.range) {
      box.range = high[c] - low[c];
      box.channel = c;
    }
  }
  return box;
}

// `entries` colours for `colours` by median cut: the box with the most
// pixels times colour range is split at its pixels' median along its widest
// component, and each box gives the mean of its pixels.
QList<QRgb> MedianCut(QList<Counted> colours, int entries) {
  QList<Box> boxes;
  if (!colours.isEmpty()) boxes.append(Measured(colours, 0, colours.size()));
  while (boxes.size() < entries) {
    qsizetype widest = -1;
    for (qsizetype b = 0; b < boxes.size(); ++b) {
      if (boxes[b].range == 0) continue;
      if (widest < 0 || boxes[b].pixels * boxes[b].range > boxes[widest].pixels * boxes[widest].range) widest = b;
    }
    if (widest < 0) break;  // every box holds a single colour
    const Box box = boxes[widest];
    std::sort(colours.begin() + box.begin, colours.begin() + box.end, [&box](const Counted& a, const Counted& b) {
      return Component(a.colour, box.channel) < Component(b.colour, box.channel);
    });
    qsizetype split = box.begin + 1;
    qint64 below = colours[box.begin].pixels;
    while (split < box.end - 1 && 2 * below < box.pixels) below += colours[split++].pixels;
    boxes[widest] = Measured(colours, box.begin, split);
    boxes.append(Measured(colours, split, box.end));
  }
  QList<QRgb> result;
  for (const Box& box : boxes) {
    double sum[3] = {0, 0, 0};
    for (qsizetype i = box.begin; i < box.end; ++i) {
      for (int c = 0; c < 3; ++c) sum[c] += double(Component(colours[i].colour, c)) * double(colours[i].pixels);
    }
    const auto mean = [&](int c) { return static_cast<int>(std::lround(sum[c] / double(box.pixels))); };
    result.append(qRgb(mean(0), mean(1), mean(2)));
  }
  return result;
}

int DistanceSquared(QRgb a, QRgb b) {
  const int dr = qRed(a) - qRed(b);
  const int dg = qGreen(a) - qGreen(b);
  const int db = qBlue(a) - qBlue(b);
  return 2 * dr * dr + 4 * dg * dg + db * db;  // the eye weighs green most, blue least
}

// A palette made for a picture of more than 256 colours: the grey, then the
// colours that cover large areas exactly (backgrounds, fields, frames,
// text), then a median cut of the rest (the shades of smoothed text and
// lines). Every colour goes to its nearest entry; only the grey is
// transparent.
QImage AdaptivePalette(const QImage& rgb, const QHash<QRgb, qint64>& histogram) {
  constexpr int kExactAtMost = 128;
  const qint64 large = std::max<qint64>(2, qint64(rgb.width()) * rgb.height() / 1000);
  QList<Counted> counted;
  for (auto it = histogram.cbegin(); it != histogram.cend(); ++it) {
    if (it.key() != look::kWindowGrey) counted.append({it.key(), it.value()});
  }
  std::sort(counted.begin(), counted.end(), [](const Counted& a, const Counted& b) {
    return a.pixels != b.pixels ? a.pixels > b.pixels : a.colour < b.colour;
  });
  QList<QRgb> table = {Entry(look::kWindowGrey)};
  QHash<QRgb, int> index{{look::kWindowGrey, 0}};
  qsizetype exact = 0;
  while (exact < counted.size() && exact < kExactAtMost && counted[exact].pixels >= large) {
    index.insert(counted[exact].colour, static_cast<int>(table.size()));
    table.append(Entry(counted[exact].colour));
    ++exact;
  }
  const QList<Counted> rest = counted.mid(exact);
  for (QRgb colour : MedianCut(rest, kMaxColours - static_cast<int>(table.size()))) {
    // A mean that came out as the grey would turn its pixels transparent.
    if ((colour | 0xFF000000u) == look::kWindowGrey) colour = qRgb(240, 240, 239);
    table.append(colour | 0xFF000000u);
  }
  for (const Counted& colour : rest) {
    int best = 1;
    for (int i = 2; i < table.size(); ++i) {
      if (DistanceSquared(colour.colour, table[i]) < DistanceSquared(colour.colour, table[best])) best = i;
    }
    index.insert(colour.colour, best);
  }
  return Indexed(rgb, table, index);
}

}  // namespace

QImage PalettedWithTransparentGrey(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  QHash<QRgb, qint64> histogram;
  for (int y = 0; y < rgb.height(); ++y) {
    for (int x = 0; x < rgb.width(); ++x) ++histogram[rgb.pixel(x, y)];  // RGB32 pixels read back opaque
  }
  if (histogram.size() > kMaxColours) return AdaptivePalette(rgb, histogram);
  // The picture's own colours, in the order they first appear.
  QList<QRgb> table;
  QHash<QRgb, int> index;
  for (int y = 0; y < rgb.height(); ++y) {
    for (int x = 0; x < rgb.width(); ++x) {
      const QRgb c = rgb.pixel(x, y);
      if (index.contains(c)) continue;
      index.insert(c, static_cast<int>(table.size()));
      table.append(Entry(c));
    }
  }
  return Indexed(rgb, table, index);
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
