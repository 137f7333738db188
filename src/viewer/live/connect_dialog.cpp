#include "viewer/live/connect_dialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>

#include "viewer/shared/user_settings.h"

namespace kestavon {

ConnectChoice LastConnectChoice() {
  QSettings settings = UserSettings();
  ConnectChoice choice;
  choice.host = settings.value(QStringLiteral("tnc/host"), choice.host).toString();
  const int port = settings.value(QStringLiteral("tnc/port"), choice.port).toInt();
  if (port >= 1 && port <= 65535) choice.port = static_cast<quint16>(port);
  choice.recordPath = settings.value(QStringLiteral("tnc/record")).toString();
  return choice;
}

void RememberConnectChoice(const ConnectChoice& choice) {
  QSettings settings = UserSettings();
  settings.setValue(QStringLiteral("tnc/host"), choice.host);
  settings.setValue(QStringLiteral("tnc/port"), choice.port);
  settings.setValue(QStringLiteral("tnc/record"), choice.recordPath);
}

ConnectDialog::ConnectDialog(const ConnectChoice& initial, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Connect to TNC"));
  host_ = new QLineEdit(initial.host, this);
  host_->setObjectName(QStringLiteral("ConnectHost"));
  port_ = new QSpinBox(this);
  port_->setObjectName(QStringLiteral("ConnectPort"));
  port_->setRange(1, 65535);
  port_->setValue(initial.port);
  record_ = new QLineEdit(initial.recordPath, this);
  record_->setObjectName(QStringLiteral("ConnectRecord"));
  record_->setPlaceholderText(QStringLiteral("no recording"));
  auto* browse = new QPushButton(QStringLiteral("…"), this);
  connect(browse, &QPushButton::clicked, this, [this] {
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
  auto* form = new QFormLayout(this);
  form->addRow(QStringLiteral("Host"), host_);
  form->addRow(QStringLiteral("Port"), port_);
  form->addRow(QStringLiteral("Recording (appended)"), recordRow);
  form->addRow(buttons);
}

ConnectChoice ConnectDialog::Choice() const {
  ConnectChoice choice;
  choice.host = host_->text().trimmed();
  choice.port = static_cast<quint16>(port_->value());
  choice.recordPath = record_->text().trimmed();
  return choice;
}

std::optional<ConnectChoice> AskForConnection(QWidget* parent) {
  ConnectDialog dialog(LastConnectChoice(), parent);
  if (dialog.exec() != QDialog::Accepted || dialog.Choice().host.isEmpty()) return std::nullopt;
  RememberConnectChoice(dialog.Choice());
  return dialog.Choice();
}

}  // namespace kestavon
