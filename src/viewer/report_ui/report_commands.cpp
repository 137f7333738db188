/*
 * Implements the report commands against the ReportWindow interface alone, and each command ends
 * by putting its outcome on the status line. Both snapshot paths follow one order: hide "B" and
 * "S", let pending events repaint the window, grab the client area, then show the controls again.
 * In RunSaveSnapshot every early return goes through refuse, so the controls never stay hidden.
 */
#include "viewer/report_ui/report_commands.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QWidget>

#include "reports/csv_export.h"
#include "reports/output_file.h"
#include "reports/output_paths.h"
#include "reports/same_file.h"
#include "reports/tlm_report.h"
#include "viewer/report_ui/snapshot_png.h"
#include "viewer/shared/qt_text.h"

namespace kestavon {

QImage ClientAreaPicture(QWidget* clientArea) {
  // Filled with the window grey first, so anything the area does not paint stays grey, as does the
  // whole image when clientArea is null; the region clips rendering to the fixed client size.
  QImage image(look::kClientWidth, look::kClientHeight, QImage::Format_RGB32);
  image.fill(look::kWindowGrey);
  if (clientArea) {
    QPainter painter(&image);
    clientArea->render(&painter, QPoint(), QRegion(0, 0, look::kClientWidth, look::kClientHeight));
  }
  return image;
}

void RunWriteTlm(ReportWindow& window, const std::string& currentFile, const std::vector<std::string>& inputs,
                 const ChannelGrid& grid) {
  window.SetStatus(FromPathBytes(WriteTlmReport(currentFile, inputs, grid).StatusText()));
}

void RunWriteCsv(ReportWindow& window, const std::string& currentFile, const std::vector<std::string>& inputs,
                 const TelemetryState& state, const RegionalForms& forms) {
  ChannelCaptions captions;
  // The CSV header takes the captions as Windows-1252 bytes, like the reports' other texts.
  for (int i = 0; i < kChannelCount; ++i) captions[static_cast<size_t>(i)] = ToWindows1252(window.Caption(i));
  window.SetStatus(FromPathBytes(WriteCsvFile(currentFile, inputs, captions, state, forms).StatusText()));
}

OutputResult SaveWindowPng(ReportWindow& window, const std::string& pngPath, const std::vector<std::string>& inputs) {
  window.SetSnapshotControlsVisible(false);
  window.ProcessPendingEvents();
  const QImage picture = window.GrabClientArea();
  // Shown again before encoding, so a failed encode returns with the controls visible.
  window.SetSnapshotControlsVisible(true);
  QByteArray png;
  if (!EncodeSnapshotPng(picture, png)) {
    return {OutputOutcome::NotWritten, pngPath, std::make_error_code(std::errc::io_error)};
  }
  return WriteOutputFile(pngPath, inputs, [&png](OutputFile& file) {
    file.Write(std::string_view(png.constData(), static_cast<size_t>(png.size())));
  });
}

void RunSaveSnapshot(ReportWindow& window, const std::string& currentFile,
                     const std::vector<std::string>& inputs, const std::string& imagePath) {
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
  // Both output paths are checked before anything is written: a BMP or PNG that would land on the
  // current file or on a batch input is refused.
  for (const std::string& path : {bmpPath, pngPath}) {
    if (SameFile(path, currentFile) || IsAnyInput(path, inputs)) {
      return refuse(path + std::string(kIsInputSuffix));
    }
  }
  // The BMP is encoded in memory first, so a failed encode leaves no file behind.
  QByteArray bmpBytes;
  QBuffer buffer(&bmpBytes);
  buffer.open(QIODevice::WriteOnly);
  if (!picture.save(&buffer, "BMP")) return refuse(NotWrittenText(bmpPath, std::make_error_code(std::errc::io_error)));
  const OutputResult saved = WriteOutputFile(bmpPath, inputs, [&bmpBytes](OutputFile& file) {
    file.Write(std::string_view(bmpBytes.constData(), static_cast<size_t>(bmpBytes.size())));
  });
  if (!saved.ok()) return refuse(saved.StatusText());
  window.SetStatus(bmp + QStringLiteral(" saved"));
  window.SetSnapshotControlsVisible(true);

  // On failure the BMP stays on disk and the status names the PNG that was not written.
  std::error_code why;
  if (!ConvertSnapshotToPng(bmpPath, pngPath, &why)) {
    window.SetStatus(FromPathBytes(NotWrittenText(pngPath, why)));
    return;
  }
  window.SetStatus(FromPathBytes(pngPath) + QStringLiteral(" converted and saved"));
}

}  // namespace kestavon
