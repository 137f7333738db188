#include "viewer/report_ui/report_commands.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QWidget>

#include "decode/windows1252.h"
#include "reports/csv_export.h"
#include "reports/output_paths.h"
#include "reports/tlm_report.h"
#include "viewer/report_ui/snapshot_png.h"

namespace kestavon {
namespace {

// Texts shown in the window become the report's Windows-1252 bytes.
std::string ToWindows1252(const QString& text) {
  return Utf8ToWindows1252(text.toUtf8().toStdString());
}

// Paths and status texts built from them hold file-system bytes.
QString FromPathBytes(const std::string& bytes) {
  return QFile::decodeName(QByteArray::fromStdString(bytes));
}

QString ChildName(const char* base, int channel) {
  return QStringLiteral("%1(%2)").arg(QLatin1String(base)).arg(channel);
}

}  // namespace

FormControls::FormControls(QWidget* form, QWidget* clientArea) : form_(form), clientArea_(clientArea) {}

QString FormControls::Caption(int channel) const {
  const auto* button = form_ ? form_->findChild<QAbstractButton*>(ChildName("Option1", channel)) : nullptr;
  return button ? button->text() : QString();
}

QString FormControls::ValueText(int channel) const {
  const auto* field = form_ ? form_->findChild<QLineEdit*>(ChildName("Text1", channel)) : nullptr;
  return field ? field->text() : QString();
}

QString FormControls::Unit(int channel) const {
  const auto* label = form_ ? form_->findChild<QLabel*>(ChildName("Label2", channel)) : nullptr;
  return label ? label->text() : QString();
}

void FormControls::SetStatus(const QString& text) {
  if (auto* status = form_ ? form_->findChild<QLineEdit*>(QStringLiteral("Text4")) : nullptr) {
    status->setText(text);
  }
}

void FormControls::SetSnapshotControlsVisible(bool visible) {
  if (!form_) return;
  for (const char* name : {"Check1", "Command1"}) {
    if (auto* control = form_->findChild<QWidget*>(QLatin1String(name))) control->setVisible(visible);
  }
}

void FormControls::ProcessPendingEvents() { QCoreApplication::processEvents(); }

QImage FormControls::GrabClientArea() {
  // Rendered at one image pixel per window pixel whatever the screen's
  // scaling, so the picture always has the client area's size.
  QImage image(look::kClientWidth, look::kClientHeight, QImage::Format_RGB32);
  image.fill(kWindowGrey);
  if (clientArea_) {
    QPainter painter(&image);
    clientArea_->render(&painter, QPoint(), QRegion(0, 0, look::kClientWidth, look::kClientHeight));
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
