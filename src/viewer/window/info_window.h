// The about window "Info": title, version, homepage and e-mail, a picture of
// the satellite and a warranty disclaimer. Modeless and never more than one:
// ShowInfoWindow brings an open one to the front instead of opening another.
#pragma once

#include <QPointer>
#include <QWidget>

namespace kestavon {

class InfoWindow final : public QWidget {
 public:
  // Client area 572 x 308, white, fixed size, without minimise and maximise
  // buttons. Closing it destroys it.
  explicit InfoWindow(QWidget* parent = nullptr);

 protected:
  // Esc closes it, as it closes a dialog.
  void keyPressEvent(QKeyEvent* event) override;
};

// The small satellite drawn in the about window's picture area.
class SatellitePicture final : public QWidget {
 public:
  explicit SatellitePicture(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The "Info" command: shows the about window held by `instance`, creating it
// (centred on the screen) when there is none or the last one was closed.
// The main window keeps `instance` as a member and stays usable meanwhile.
InfoWindow* ShowInfoWindow(QPointer<InfoWindow>& instance);

}  // namespace kestavon
