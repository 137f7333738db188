// "Connect to TNC…": a TCP link (host and port) or a serial port (one of the
// ports present, or any path typed, and a baud rate), and an optional
// recording file. The last choice is remembered in the user's own settings
// (QSettings, in the XDG config folder: ~/.config/kestavon/kestavon.ini),
// never in conf.ini, which the user writes and the program only reads.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <vector>

#include "live/serial_port.h"
#include "viewer/live/live_connection.h"

class QComboBox;
class QFormLayout;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace kestavon {

// The last choice, or localhost:8001 without a recording.
ConnectChoice LastConnectChoice();
void RememberConnectChoice(const ConnectChoice& choice);

class ConnectDialog : public QDialog {
 public:
  // `ports` fills the serial port list (the ports present by default).
  explicit ConnectDialog(const ConnectChoice& initial, QWidget* parent = nullptr,
                         const std::vector<SerialPortInfo>& ports = ListSerialPorts());
  ConnectChoice Choice() const;

 private:
  void ShowKind();

  QRadioButton* tcp_;
  QRadioButton* serial_;
  QLineEdit* host_;
  QSpinBox* port_;
  QComboBox* device_;
  QComboBox* baud_;
  QLineEdit* record_;
  QFormLayout* form_;
};

// Shows the dialog with the last choice; on OK remembers and returns it.
using AskConnectChoice = std::function<std::optional<ConnectChoice>(QWidget* parent)>;
std::optional<ConnectChoice> AskForConnection(QWidget* parent);

}  // namespace kestavon
