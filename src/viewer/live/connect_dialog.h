// "Connect to TNC…": host, port and an optional recording file. The last
// choice is remembered in the user's own settings (QSettings, in the XDG
// config folder: ~/.config/kestavon/kestavon.ini), never in conf.ini, which
// the user writes and the program only reads.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>

#include "viewer/live/live_connection.h"

class QLineEdit;
class QSpinBox;

namespace kestavon {

// The last choice, or localhost:8001 without a recording.
ConnectChoice LastConnectChoice();
void RememberConnectChoice(const ConnectChoice& choice);

class ConnectDialog : public QDialog {
 public:
  explicit ConnectDialog(const ConnectChoice& initial, QWidget* parent = nullptr);
  ConnectChoice Choice() const;

 private:
  QLineEdit* host_;
  QSpinBox* port_;
  QLineEdit* record_;
};

// Shows the dialog with the last choice; on OK remembers and returns it.
using AskConnectChoice = std::function<std::optional<ConnectChoice>(QWidget* parent)>;
std::optional<ConnectChoice> AskForConnection(QWidget* parent);

}  // namespace kestavon
