// A desktop notification through org.freedesktop.Notifications on the
// session bus. Without a bus or a notification service nothing happens and
// nothing is said: the window shows the alarm in any case.
#pragma once

#include <QString>

namespace kestavon {

void SendDesktopNotice(const QString& summary, const QString& body);

}  // namespace kestavon
