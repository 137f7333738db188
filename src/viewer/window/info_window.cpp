/*
 * Builds the modeless about window: a fixed-size white widget whose labels are placed at fixed
 * pixel positions, a framed version line, a drawn satellite picture and a wrapped disclaimer.
 * SatellitePicture paints the program's icon with arcs beneath it for radio waves. ShowInfoWindow
 * keeps at most one window through a QPointer. It creates the window centred on the primary screen
 * when there is none, and otherwise brings the open one forward.
 */
#include "viewer/window/info_window.h"

#include <QFont>
#include <QFrame>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <algorithm>

#include "viewer/shared/window_look.h"
#include "viewer/window/program_icon.h"

#include "kestavon_version.h"

namespace kestavon {
namespace {

// The client area in pixels, and every label rectangle below fits inside it.
constexpr int kInfoWidth = 572;
constexpr int kInfoHeight = 308;

const char kTitle[] = "Kestavon-1 Telemetry Decoder";
const char kVersionDate[] = "03 Apr 2016";
const char kHomepage[] = "www.example.org";
const char kEmail[] = "info@example.org";
const char kDisclaimer[] =
    "This program is provided as it is, without warranty of any kind, express or implied, "
    "including but not limited to fitness for a particular purpose. The decoded values are "
    "meant for study and amateur reception only; check them before relying on them. The "
    "authors are not liable for any damage or loss that comes from using the program, its "
    "reports or its images.";

// Every label gets a fixed rectangle and the 8.25-point window font. Callers change the font or
// colour afterwards where they differ.
QLabel* AddLabel(QWidget* parent, const char* name, const QRect& place, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  label->setGeometry(place);
  label->setFont(look::WindowFont(8.25, false));
  return label;
}

// This only changes the look to underlined blue. Nothing here opens anything on a click.
void MakeLink(QLabel* label) {
  QFont font = label->font();
  font.setUnderline(true);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
  label->setPalette(palette);
}

}  // namespace

// CustomizeWindowHint with only the title, system menu and close hints leaves out the minimise and
// maximise buttons.
InfoWindow::InfoWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("Info"));
  setWindowTitle(QStringLiteral("Info"));
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(kInfoWidth, kInfoHeight);
  setPalette(look::LightPalette(palette(), Qt::white));
  setAutoFillBackground(true);

  // The title is made larger after AddLabel, which replaces the default font.
  QLabel* title = AddLabel(this, "Label1", QRect(8, 8, 393, 25), QString::fromLatin1(kTitle));
  title->setFont(look::WindowFont(13.5, false));

  auto* frame = new QFrame(this);
  frame->setObjectName(QStringLiteral("Frame1"));
  frame->setGeometry(8, 96, 225, 41);
  frame->setFrameShape(QFrame::Box);
  frame->setFrameShadow(QFrame::Sunken);
  // The rectangle is relative to the frame, so the version line sits 16 pixels below the frame's
  // top.
  QLabel* version = AddLabel(frame, "Label2", QRect(8, 16, 209, 17),
                             QStringLiteral("Version %1    (%2)")
                                 .arg(QLatin1String(kProgramVersion), QLatin1String(kVersionDate)));
  version->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

  AddLabel(this, "Label6", QRect(8, 152, 57, 17), QStringLiteral("Homepage:"));
  MakeLink(AddLabel(this, "Label4", QRect(72, 152, 121, 17), QString::fromLatin1(kHomepage)));
  AddLabel(this, "Label7", QRect(8, 168, 41, 17), QStringLiteral("e-mail:"));
  MakeLink(AddLabel(this, "Label5", QRect(72, 168, 121, 17), QString::fromLatin1(kEmail)));

  auto* picture = new SatellitePicture(this);
  picture->setObjectName(QStringLiteral("Image1"));
  picture->setGeometry(264, 8, 300, 200);

  QLabel* disclaimer = AddLabel(this, "Label11", QRect(8, 216, 553, 81), QString::fromLatin1(kDisclaimer));
  disclaimer->setWordWrap(true);
  disclaimer->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  look::SetColour(disclaimer, QPalette::WindowText, look::kCaptionGrey);
}

void InfoWindow::keyPressEvent(QKeyEvent* event) {
  // Only a bare Esc closes the window. Any other key goes to QWidget's own handling.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

SatellitePicture::SatellitePicture(QWidget* parent) : QWidget(parent) {}

void SatellitePicture::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect(), Qt::white);
  // The program's icon, large, above radio waves going down to the ground
  // station.
  const qreal side = std::min(width(), height()) * 0.8;
  const QRectF satellite(width() / 2.0 - side / 2, height() / 2.0 - side / 2 - 10, side, side);
  DrawSatellite(painter, satellite);
  const QPointF below(width() / 2.0, satellite.top() + satellite.height() * 44 / 64);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QColor(120, 120, 120), 1.5));
  for (int ring = 1; ring <= 3; ++ring) {
    const qreal r = 10.0 * ring;
    // Rings of radius 10, 20 and 30 are centred 4 pixels under `below`. Each draws the 90-degree
    // span from 225 to 315 degrees (Qt counts angles in sixteenths), which is the lower part of
    // the circle.
    painter.drawArc(QRectF(below.x() - r, below.y() + 4 - r, 2 * r, 2 * r), 225 * 16, 90 * 16);
  }
}

InfoWindow* ShowInfoWindow(QPointer<InfoWindow>& instance) {
  // The QPointer turns null once the window is deleted on close, so the next call creates a new
  // one.
  if (!instance) {
    // Top-level on purpose: the about window has no owner, and it deletes
    // itself when closed (WA_DeleteOnClose), which clears `instance`.
    instance = new InfoWindow();
    // Without a primary screen the window keeps its default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect place(QPoint(), instance->size());
      place.moveCenter(screen->availableGeometry().center());
      instance->move(place.topLeft());
    }
  }
  instance->show();
  instance->raise();
  instance->activateWindow();
  return instance;
}

}  // namespace kestavon
