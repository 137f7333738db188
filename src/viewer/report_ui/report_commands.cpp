#include "viewer/report_ui/report_commands.h"

#include <QFile>
#include <QPainter>
#include <QWidget>

#include "reports/csv_export.h"
#include "reports/output_paths.h"
#include "reports/tlm_report.h"
#include "viewer/report_ui/snapshot_png.h"
#include "viewer/shared/qt_text.h"

namespace kestavon {

QImage ClientAreaPicture(QWidget* clientArea) {
  QImage image(look::kClientWidth, look::kClientHeight, QImage::Format_RGB32);
  image.fill(look::kWindowGrey);
  if (clientArea) {
    QPainter painter(&image);
    clientArea->render(&painter, QPoint(), QRegion(0, 0, look::kClientWidth, look::kClientHeight));
  }
  return image;
}

void RunWriteTlm(ReportWindow& window, const std::string& currentFile) {
  ChannelGrid grid;
  for (int i = 0; i < kChannelCount; ++i) {
    grid[static_cast<size_t>(i)] = {ToWindows1252(window.Caption(i)), ToWindows1252(window.ValueText(i)),
                                    ToWindows1252(window.Unit(i))};
  }
  window.SetStatus(FromPathBytes(WriteTlmReport(currentFile, grid).StatusText()));
}

void RunWriteCsv(ReportWindow& window, const std::string& currentFile, const TelemetryState& state,
                 const RegionalForms& forms) {
  ChannelCaptions captions;
  for (int i = 0; i < kChannelCount; ++i) captions[static_cast<size_t>(i)] = ToWindows1252(window.Caption(i));
  window.SetStatus(FromPathBytes(WriteCsvFile(currentFile, captions, state, forms).StatusText()));
}

void RunSaveSnapshot(ReportWindow& window, const std::string& currentFile, const std::string& imagePath) {
  window.SetSnapshotControlsVisible(false);
  window.ProcessPendingEvents();
  const QImage picture = window.GrabClientArea();

  // Saving the BMP ends with the status line; then "B" and "S" come back.
  const std::string bmpPath = SnapshotBmpPath(imagePath, currentFile);
  const std::string pngPath = SnapshotPngPath(bmpPath);
  const QString bmp = FromPathBytes(bmpPath);
  const auto refuse = [&window](const std::string& text) {
    window.SetStatus(FromPathBytes(text));
    window.SetSnapshotControlsVisible(true);
  };
  for (const std::string& path : {bmpPath, pngPath}) {
    if (IsSameFile(path, currentFile)) return refuse(path + std::string(kIsInputSuffix));
  }
  if (!picture.save(bmp, "BMP")) {
    QFile::remove(bmp);
    return refuse(bmpPath + std::string(kNotWrittenSuffix));
  }
  window.SetStatus(bmp + QStringLiteral(" saved"));
  window.SetSnapshotControlsVisible(true);

  if (!ConvertSnapshotToPng(bmp, FromPathBytes(pngPath))) {
    window.SetStatus(FromPathBytes(pngPath + std::string(kNotWrittenSuffix)));
    return;
  }
  window.SetStatus(FromPathBytes(pngPath) + QStringLiteral(" converted and saved"));
}

}  // namespace kestavon
