/*
 * Declares the Qt Test slots that check the info window, its layout and links.
 */
#pragma once

#include <QObject>

namespace kestavon {

class InfoWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void infoCommandShowsOneModelessWindow();
  void layout_data();
  void layout();
  void linksAndDisclaimerLook();
};

}  // namespace kestavon
