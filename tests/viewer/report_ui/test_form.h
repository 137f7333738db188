// A stand-in for the main window: the controls the report commands read and
// write, under the main window's object names, on the window grey, 712 x 599.
#pragma once

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <array>
#include <memory>
#include <string>

#include "decode/channel_table.h"
#include "viewer/report_ui/report_commands.h"
#include "viewer/report_ui/snapshot_png.h"

namespace kestavon::testing {

// The constructor builds the whole form and shows it. Every control is a child of form, so the
// unique_ptr owns them all, and the arrays and raw pointers below only borrow them for as long as
// this TestForm lives.
struct TestForm {
  TestForm() {
    form = std::make_unique<QWidget>();
    form->setFixedSize(look::kClientWidth, look::kClientHeight);
    QPalette grey = form->palette();
    grey.setColor(QPalette::Window, QColor(look::kWindowGrey));
    form->setPalette(grey);
    form->setAutoFillBackground(true);
    // Channels are laid out three to a row: channel i goes to column i % 3, 232 pixels apart, and
    // row i / 3, 24 pixels apart. Channel 4, for example, sits at (8 + 232, 8 + 24) = (240, 32).
    for (int i = 0; i < kChannelCount; ++i) {
      const int x = 8 + (i % 3) * 232;
      const int y = 8 + (i / 3) * 24;
      // Captions and units come from the channel table as Latin-1, so each control shows the text
      // the table holds for its channel.
      auto* option = new QRadioButton(QString::fromLatin1(Channel(i).caption.data(),
                                                          static_cast<int>(Channel(i).caption.size())),
                                      form.get());
      option->setObjectName(QStringLiteral("Option1(%1)").arg(i));
      option->setGeometry(x, y, 121, 17);
      auto* value = new QLineEdit(form.get());
      value->setObjectName(QStringLiteral("Text1(%1)").arg(i));
      value->setGeometry(x + 128, y, 49, 19);
      auto* unit = new QLabel(QString::fromLatin1(Channel(i).unit.data(),
                                                  static_cast<int>(Channel(i).unit.size())),
                              form.get());
      unit->setObjectName(QStringLiteral("Label2(%1)").arg(i));
      unit->setGeometry(x + 184, y, 25, 17);
      options[static_cast<size_t>(i)] = option;
      values[static_cast<size_t>(i)] = value;
      units[static_cast<size_t>(i)] = unit;
    }
    status = new QLineEdit(form.get());
    status->setObjectName(QStringLiteral("Text4"));
    status->setGeometry(48, 568, 481, 19);
    check = new QCheckBox(QStringLiteral("B"), form.get());
    check->setObjectName(QStringLiteral("Check1"));
    check->setGeometry(kCheckPlace);
    button = new QPushButton(QStringLiteral("S"), form.get());
    button->setObjectName(QStringLiteral("Command1"));
    button->setGeometry(8, 568, 33, 21);
    // A patch of solid red, which must stay opaque red in the PNG.
    auto* red = new QFrame(form.get());
    red->setGeometry(kRedPlace);
    red->setAutoFillBackground(true);
    QPalette redPalette = red->palette();
    redPalette.setColor(QPalette::Window, Qt::red);
    red->setPalette(redPalette);
    // Shown at once, so the isVisible that SetSnapshotControlsVisible affects later depends only
    // on the child's own flag, not on a hidden parent.
    form->show();
  }

  // at() throws std::out_of_range for a channel outside 0 to kChannelCount - 1, instead of writing
  // past the array.
  void SetValue(int channel, const QString& text) { values.at(static_cast<size_t>(channel))->setText(text); }

  // Geometry is in form coordinates. The check box and the red patch are placed here and nowhere
  // else, so regions of a grabbed picture can be compared against these rectangles.
  static constexpr QRect kCheckPlace{600, 400, 60, 40};
  static constexpr QRect kRedPlace{300, 300, 50, 50};

  std::unique_ptr<QWidget> form;
  // The constructor fills these, with index i holding channel i's controls; they are
  // value-initialised to null first.
  std::array<QRadioButton*, kChannelCount> options{};
  std::array<QLineEdit*, kChannelCount> values{};
  std::array<QLabel*, kChannelCount> units{};
  QLineEdit* status = nullptr;
  QCheckBox* check = nullptr;
  QPushButton* button = nullptr;
};

// ReportWindow over the test form, remembering every status text in order.
class RecordingControls final : public ReportWindow {
 public:
  // Holds only a reference, so the TestForm must outlive this object.
  explicit RecordingControls(TestForm& form) : form_(form) {}

  // Reads the caption back from the radio button, so a caption changed on the form is the one the
  // report code sees.
  QString Caption(int channel) const override { return form_.options.at(static_cast<size_t>(channel))->text(); }
  // Each text is appended before the field is set, so a test sees every status in order, not just
  // the last one left in the field.
  void SetStatus(const QString& text) override {
    statuses.append(text);
    form_.status->setText(text);
  }
  // The check box and the button are hidden and shown together.
  void SetSnapshotControlsVisible(bool visible) override {
    form_.check->setVisible(visible);
    form_.button->setVisible(visible);
  }
  // Runs the events queued in this thread once; nothing here waits for more to arrive.
  void ProcessPendingEvents() override { QCoreApplication::processEvents(); }
  QImage GrabClientArea() override { return ClientAreaPicture(form_.form.get()); }

  QStringList statuses;

 private:
  TestForm& form_;
};

// Gives the path in the file system's byte encoding, which is the form that std::string paths are
// compared in.
inline std::string Bytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

// A file that cannot be opened yields an empty array, the same result as an empty file.
inline QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace kestavon::testing
