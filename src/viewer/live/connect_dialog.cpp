/*
 * Loads and stores the last connection choice in the user settings under "tnc/" keys, and builds
 * the dialog that edits it. The dialog shows either the TCP rows or the serial rows, as the radio
 * buttons say, and Choice reads the widgets back into a ConnectChoice. AskForConnection ties these
 * together: it opens the dialog on LastConnectChoice, and only on OK with something to connect to
 * does it store the choice and return it.
 */
#include "viewer/live/connect_dialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <algorithm>

#include "viewer/shared/user_settings.h"

namespace kestavon {

// Each stored number replaces the default from ConnectChoice only when it is usable: a port
// outside 1..65535 keeps 8001 (a text that is not a number reads as 0 and is refused the same
// way), and a baud that IsSerialBaudRate refuses keeps 9600.
ConnectChoice LastConnectChoice() {
  QSettings settings = UserSettings();
  ConnectChoice choice;
  choice.host = settings.value(QStringLiteral("tnc/host"), choice.host).toString();
  const int port = settings.value(QStringLiteral("tnc/port"), choice.port).toInt();
  if (port >= 1 && port <= 65535) choice.port = static_cast<quint16>(port);
  choice.recordPath = settings.value(QStringLiteral("tnc/record")).toString();
  // Anything but the exact text "serial", including no setting at all, means TCP.
  choice.serial = settings.value(QStringLiteral("tnc/kind")).toString() == QStringLiteral("serial");
  choice.device = settings.value(QStringLiteral("tnc/device")).toString();
  const int baud = settings.value(QStringLiteral("tnc/baud"), choice.baud).toInt();
  if (IsSerialBaudRate(baud)) choice.baud = baud;
  return choice;
}

// Both kinds' fields are written whatever the kind, so switching kind later still finds the other
// kind's last values.
void RememberConnectChoice(const ConnectChoice& choice) {
  QSettings settings = UserSettings();
  settings.setValue(QStringLiteral("tnc/host"), choice.host);
  settings.setValue(QStringLiteral("tnc/port"), choice.port);
  settings.setValue(QStringLiteral("tnc/record"), choice.recordPath);
  settings.setValue(QStringLiteral("tnc/kind"), choice.serial ? QStringLiteral("serial") : QStringLiteral("tcp"));
  settings.setValue(QStringLiteral("tnc/device"), choice.device);
  settings.setValue(QStringLiteral("tnc/baud"), choice.baud);
}

ConnectDialog::ConnectDialog(const ConnectChoice& initial, QWidget* parent, const std::vector<SerialPortInfo>& ports)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("Connect to TNC"));
  tcp_ = new QRadioButton(QStringLiteral("TCP"), this);
  tcp_->setObjectName(QStringLiteral("ConnectTcp"));
  serial_ = new QRadioButton(QStringLiteral("Serial port"), this);
  serial_->setObjectName(QStringLiteral("ConnectSerial"));
  auto* kinds = new QButtonGroup(this);
  kinds->addButton(tcp_);
  kinds->addButton(serial_);
  (initial.serial ? serial_ : tcp_)->setChecked(true);
  auto* kindRow = new QHBoxLayout;
  kindRow->addWidget(tcp_);
  kindRow->addWidget(serial_);
  kindRow->addStretch();

  // The ports present, with what the system says of them; any other path
  // may be typed (a software modem's pseudo-terminal).
  device_ = new QComboBox(this);
  device_->setObjectName(QStringLiteral("ConnectDevice"));
  device_->setEditable(true);
  // A typed path stays edit text and is never added as an item; Choice relies on this to tell a
  // typed path from a picked one.
  device_->setInsertPolicy(QComboBox::NoInsert);
  for (const SerialPortInfo& port : ports) {
    const QString path = QFile::decodeName(QByteArray::fromStdString(port.path));
    const QString description = QString::fromStdString(port.description);
    // The item text adds the description for the user, while the item data holds the path alone,
    // which is what findData and Choice compare and return.
    device_->addItem(description.isEmpty() ? path : path + QStringLiteral(" — ") + description, path);
  }
  // The stored device is matched against the paths; when it is not among the ports present, no
  // item is selected and the path is shown as typed text instead.
  const int known = device_->findData(initial.device);
  if (known >= 0) {
    device_->setCurrentIndex(known);
  } else {
    device_->setCurrentIndex(-1);
    device_->setEditText(initial.device);
  }
  baud_ = new QComboBox(this);
  baud_->setObjectName(QStringLiteral("ConnectBaud"));
  for (int rate : SerialBaudRates()) baud_->addItem(QString::number(rate), rate);
  // findData gives -1 for a rate not in SerialBaudRates, so the first rate is shown instead.
  baud_->setCurrentIndex(std::max(0, baud_->findData(initial.baud)));
  host_ = new QLineEdit(initial.host, this);
  host_->setObjectName(QStringLiteral("ConnectHost"));
  port_ = new QSpinBox(this);
  port_->setObjectName(QStringLiteral("ConnectPort"));
  // The range is set before the value, so any stored port from 1 to 65535 is taken as it is.
  port_->setRange(1, 65535);
  port_->setValue(initial.port);
  record_ = new QLineEdit(initial.recordPath, this);
  record_->setObjectName(QStringLiteral("ConnectRecord"));
  record_->setPlaceholderText(QStringLiteral("no recording"));
  auto* browse = new QPushButton(QStringLiteral("…"), this);
  connect(browse, &QPushButton::clicked, this, [this] {
    // Overwriting is not asked about because a recording is appended to an existing file.
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Record to"), record_->text(),
                                                      QStringLiteral("Kissfile (*.kss)"), nullptr,
                                                      QFileDialog::DontConfirmOverwrite);
    if (!path.isEmpty()) record_->setText(path);
  });
  auto* recordRow = new QHBoxLayout;
  recordRow->addWidget(record_);
  recordRow->addWidget(browse);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form_ = new QFormLayout(this);
  form_->addRow(QStringLiteral("TNC on"), kindRow);
  form_->addRow(QStringLiteral("Host"), host_);
  form_->addRow(QStringLiteral("Port"), port_);
  form_->addRow(QStringLiteral("Serial port"), device_);
  form_->addRow(QStringLiteral("Baud"), baud_);
  form_->addRow(QStringLiteral("Recording (appended)"), recordRow);
  form_->addRow(buttons);
  // toggled fires on both check and uncheck, and in an exclusive pair every switch unchecks tcp_
  // or checks it, so one connection covers both directions; the call after it sets the rows for
  // the initial kind.
  connect(tcp_, &QRadioButton::toggled, this, &ConnectDialog::ShowKind);
  ShowKind();
}

void ConnectDialog::ShowKind() {
  const bool serial = serial_->isChecked();
  // Hiding a row hides its label with its field.
  form_->setRowVisible(host_, !serial);
  form_->setRowVisible(port_, !serial);
  form_->setRowVisible(device_, serial);
  form_->setRowVisible(baud_, serial);
}

ConnectChoice ConnectDialog::Choice() const {
  ConnectChoice choice;
  choice.host = host_->text().trimmed();
  choice.port = static_cast<quint16>(port_->value());
  choice.recordPath = record_->text().trimmed();
  choice.serial = serial_->isChecked();
  // A port picked from the list is its path; a typed one is the text.
  const int picked = device_->currentIndex();
  // An edited item keeps its index while its text changes, so the text is compared too:
  // "/dev/ttyUSB0 — USB serial" picked gives "/dev/ttyUSB0", but editing it to "/dev/ttyUSB1"
  // gives the typed text.
  choice.device = picked >= 0 && device_->currentText() == device_->itemText(picked)
                      ? device_->itemData(picked).toString()
                      : device_->currentText().trimmed();
  choice.baud = baud_->currentData().toInt();
  return choice;
}

std::optional<ConnectChoice> AskForConnection(QWidget* parent) {
  ConnectDialog dialog(LastConnectChoice(), parent);
  // An empty choice (a blank host for TCP, a blank device for serial) is treated like Cancel and
  // is never remembered.
  if (dialog.exec() != QDialog::Accepted || dialog.Choice().IsEmpty()) return std::nullopt;
  RememberConnectChoice(dialog.Choice());
  return dialog.Choice();
}

}  // namespace kestavon
