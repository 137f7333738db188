#include "viewer/limits/desktop_notice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>
#include <QVariantMap>

namespace kestavon {

void SendDesktopNotice(const QString& summary, const QString& body) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage notify =
      QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                     QStringLiteral("/org/freedesktop/Notifications"),
                                     QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  notify << QStringLiteral("Kestavon Telemetry Decoder") << 0u << QString() << summary << body << QStringList()
         << QVariantMap() << -1;
  // Sent without waiting for the answer: a slow or missing service must not
  // hold up the live session.
  bus.asyncCall(notify);
}

}  // namespace kestavon
