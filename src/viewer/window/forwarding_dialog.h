// Archive → Forwarding…: the SiDS servers the window forwards the frames it
// archives to, whether it does, the station's details that go with every
// frame, and what the archive's outbox holds for each server.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTableWidget;

namespace kestavon {

class ForwardingDialog : public QDialog {
  Q_OBJECT

 public:
  // `archivePath` gives the window's archive; `saved` runs after OK kept
  // the settings.
  ForwardingDialog(std::function<std::string()> archivePath, std::function<void()> saved, QWidget* parent = nullptr);

  // Reads the outbox's state again.
  void Refresh();

 private:
  void Save();

  std::function<std::string()> archivePath_;
  std::function<void()> saved_;
  QCheckBox* on_;
  QPlainTextEdit* servers_;
  QLineEdit* callsign_;
  QLineEdit* latitude_;
  QLineEdit* longitude_;
  QLineEdit* norad_;
  QLabel* problem_;
  QTableWidget* outbox_;
};

}  // namespace kestavon
