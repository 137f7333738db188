// "Save chart as...": the chart as shown, drawn again at the chosen scale as
// PNG pixels or SVG vectors, and written like every other output: to a
// temporary file in the target's folder that is renamed over the target only
// when complete, never over an input file, the outcome always said.
#include <QApplication>
#include <QBuffer>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPainter>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>

#include "reports/output_file.h"
#include "reports/output_paths.h"
#include "viewer/chart/channel_chart.h"
#include "viewer/shared/qt_text.h"
#include "viewer/shared/window_look.h"

namespace kestavon {
namespace {

// Larger pictures would only cost memory: 8 times the window's chart is
// about 5400 x 2300 pixels.
constexpr double kLargestScale = 8;
constexpr double kSmallestScale = 0.25;

double BoundedScale(double scale) {
  return std::isfinite(scale) ? std::clamp(scale, kSmallestScale, kLargestScale) : 1.0;
}

QString Latin(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

QString SaveSizeText(QSize window, int times) {
  const QString pixels = QStringLiteral("%1 × %2").arg(window.width() * times).arg(window.height() * times);
  return times == 1 ? QStringLiteral("Window size (%1)").arg(pixels) : QStringLiteral("%1 (%2×)").arg(pixels).arg(times);
}

namespace {

std::optional<ChartSaveRequest> AskUser(QWidget* parent, const QString& suggested) {
  QString filter = QStringLiteral("PNG image (*.png)");
  const QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("Save chart as"), suggested,
                                                    QStringLiteral("PNG image (*.png);;SVG drawing (*.svg)"), &filter);
  if (path.isEmpty()) return std::nullopt;
  const QSize size = parent->size();
  QStringList sizes;
  for (const int times : {1, 2, 3, 4}) {
    sizes << SaveSizeText(size, times);
  }
  bool ok = false;
  const QString chosenSize = QInputDialog::getItem(parent, QStringLiteral("Save chart as"), QStringLiteral("Size:"),
                                                    sizes, 0, false, &ok);
  if (!ok) return std::nullopt;
  ChartSaveRequest request;
  request.path = path;
  if (!path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive) &&
      !path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
    request.path += filter.contains(QStringLiteral("svg")) ? QStringLiteral(".svg") : QStringLiteral(".png");
  }
  request.scale = sizes.indexOf(chosenSize) + 1;
  return request;
}

}  // namespace

QImage ChannelChart::RenderImage(double scale) const {
  scale = BoundedScale(scale);
  const QSize pixels(static_cast<int>(std::lround(width() * scale)), static_cast<int>(std::lround(height() * scale)));
  QImage image(pixels, QImage::Format_RGB32);
  if (image.isNull()) return image;
  // Drawn in the chart's own coordinates, so the picture holds exactly the
  // layout on the screen, only finer.
  image.setDevicePixelRatio(scale);
  QPainter painter(&image);
  Render(painter);
  painter.end();
  image.setDevicePixelRatio(1);
  return image;
}

QByteArray ChannelChart::RenderSvg(double scale) const {
  scale = BoundedScale(scale);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator svg;
  svg.setOutputDevice(&buffer);
  svg.setSize(QSize(static_cast<int>(std::lround(width() * scale)), static_cast<int>(std::lround(height() * scale))));
  svg.setViewBox(QRect(QPoint(0, 0), size()));
  // Fonts keep the size they have on the screen.
  svg.setResolution(logicalDpiY());
  svg.setTitle(QStringLiteral("Channel chart"));
  QPainter painter;
  if (!painter.begin(&svg)) return {};
  Render(painter);
  painter.end();
  return bytes;
}

std::vector<std::string> ChannelChart::InputFiles() const { return inputs_ ? inputs_() : std::vector<std::string>{}; }

void ChannelChart::SayStatus(const QString& text, bool failure) {
  if (statusSink_) {
    statusSink_(text);
  } else if (failure) {
    QMessageBox::warning(this, look::kProgramTitle, text);
  }
}

bool ChannelChart::SaveChartAs() {
  const std::vector<std::string> inputs = InputFiles();
  // Offered next to the last input, named after it.
  QString suggested = QStringLiteral("chart.png");
  if (!inputs.empty()) {
    const QFileInfo last(FromPathBytes(inputs.back()));
    suggested = last.dir().filePath(last.completeBaseName() + QStringLiteral("_chart.png"));
  }
  const std::optional<ChartSaveRequest> request = saveDialog_ ? saveDialog_(this, suggested) : AskUser(this, suggested);
  if (!request) return false;
  return SaveChart(*request);
}

bool ChannelChart::SaveChart(const ChartSaveRequest& request) {
  // Only ever a .png or .svg file: a name without either gets ".png", so no
  // capture or log can be the target by its name alone.
  QString path = request.path;
  const bool svg = path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
  if (!svg && !path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) path += QStringLiteral(".png");
  const std::string target = ToPathBytes(path);
  const std::vector<std::string> inputs = InputFiles();
  if (IsAnyInput(target, inputs)) {
    SayStatus(path + Latin(kIsInputSuffix), true);
    return false;
  }
  QByteArray bytes;
  if (svg) {
    bytes = RenderSvg(request.scale);
  } else {
    const QImage image = RenderImage(request.scale);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG")) bytes.clear();
  }
  if (bytes.isEmpty()) {
    SayStatus(path + Latin(kNotWrittenSuffix) + QStringLiteral(": the picture could not be made"), true);
    return false;
  }
  const OutputResult written = WriteOutputFile(target, inputs, [&bytes](OutputFile& file) {
    file.Write(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  });
  if (!written.ok()) {
    SayStatus(FromPathBytes(written.StatusText()), true);
    return false;
  }
  SayStatus(path + Latin(kWrittenSuffix), false);
  return true;
}

}  // namespace kestavon
