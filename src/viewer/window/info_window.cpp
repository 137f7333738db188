#include "viewer/window/info_window.h"

#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>

namespace kestavon {
namespace {

constexpr int kInfoWidth = 572;
constexpr int kInfoHeight = 308;

const char kTitle[] = "Kestavon-1 Telemetry Decoder";
const char kVersion[] = "0.6";
const char kVersionDate[] = "03 Apr 2016";
const char kHomepage[] = "www.example.org";
const char kEmail[] = "info@example.org";
const char kDisclaimer[] =
    "This program is provided as it is, without warranty of any kind, express or implied, "
    "including but not limited to fitness for a particular purpose. The decoded values are "
    "meant for study and amateur reception only; check them before relying on them. The "
    "authors are not liable for any damage or loss that comes from using the program, its "
    "reports or its images.";

// The toolkit's 8-point sans-serif stand-in; Liberation Sans has the metrics
// of the usual Windows sans-serif fonts, so the texts fit their places.
QFont SansFont(qreal points) {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(points);
  return font;
}

QLabel* AddLabel(QWidget* parent, const char* name, const QRect& place, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  label->setGeometry(place);
  label->setFont(SansFont(8.25));
  return label;
}

void MakeLink(QLabel* label) {
  QFont font = label->font();
  font.setUnderline(true);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
  label->setPalette(palette);
}

}  // namespace

InfoWindow::InfoWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("Info"));
  setWindowTitle(QStringLiteral("Info"));
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(kInfoWidth, kInfoHeight);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  setAutoFillBackground(true);

  QLabel* title = AddLabel(this, "Label1", QRect(8, 8, 393, 25), QString::fromLatin1(kTitle));
  title->setFont(SansFont(13.5));

  auto* frame = new QFrame(this);
  frame->setObjectName(QStringLiteral("Frame1"));
  frame->setGeometry(8, 96, 225, 41);
  frame->setFrameShape(QFrame::Box);
  frame->setFrameShadow(QFrame::Sunken);
  QLabel* version = AddLabel(frame, "Label2", QRect(8, 16, 209, 17),
                             QStringLiteral("Version %1    (%2)")
                                 .arg(QLatin1String(kVersion), QLatin1String(kVersionDate)));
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
  QFont arial(QStringLiteral("Liberation Sans"));
  arial.setPointSizeF(8.25);
  disclaimer->setFont(arial);
  QPalette grey = disclaimer->palette();
  grey.setColor(QPalette::WindowText, QColor(128, 128, 128));
  disclaimer->setPalette(grey);
}

SatellitePicture::SatellitePicture(QWidget* parent) : QWidget(parent) {}

void SatellitePicture::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect(), Qt::white);
  const QPointF centre(width() / 2.0, height() / 2.0);

  // A cube-shaped body with two solar wings and a whip antenna.
  const QColor wingBlue(40, 70, 150);
  const QColor cellLine(140, 170, 220);
  for (const int side : {-1, 1}) {
    const QRectF wing(side < 0 ? centre.x() - 130 : centre.x() + 40, centre.y() - 28, 90, 56);
    painter.setPen(QPen(QColor(60, 60, 60), 3));
    painter.drawLine(QPointF(side < 0 ? wing.right() : wing.left(), centre.y()),
                     QPointF(centre.x() + side * 32, centre.y()));
    painter.setPen(QPen(QColor(20, 30, 60), 1.5));
    painter.setBrush(wingBlue);
    painter.drawRect(wing);
    painter.setPen(QPen(cellLine, 1));
    for (int column = 1; column < 4; ++column) {
      const qreal x = wing.left() + column * wing.width() / 4;
      painter.drawLine(QPointF(x, wing.top()), QPointF(x, wing.bottom()));
    }
    painter.drawLine(QPointF(wing.left(), centre.y()), QPointF(wing.right(), centre.y()));
  }

  const QRectF body(centre.x() - 32, centre.y() - 32, 64, 64);
  painter.setPen(QPen(QColor(70, 70, 70), 2));
  painter.setBrush(QColor(200, 200, 205));
  painter.drawRect(body);
  painter.setBrush(QColor(230, 180, 60));
  painter.drawRect(body.adjusted(12, 12, -12, -12));

  painter.setPen(QPen(QColor(70, 70, 70), 2));
  painter.drawLine(QPointF(centre.x() + 20, body.top()), QPointF(centre.x() + 55, body.top() - 50));
  painter.setBrush(QColor(200, 40, 40));
  painter.drawEllipse(QPointF(centre.x() + 55, body.top() - 50), 4, 4);

  // Radio waves going down to the ground station.
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QColor(120, 120, 120), 1.5));
  for (int ring = 1; ring <= 3; ++ring) {
    const qreal r = 10.0 * ring;
    painter.drawArc(QRectF(centre.x() - r, body.bottom() + 4 - r, 2 * r, 2 * r), 225 * 16, 90 * 16);
  }
}

InfoWindow* ShowInfoWindow(QPointer<InfoWindow>& instance) {
  if (!instance) {
    // Top-level on purpose: the about window has no owner, and it deletes
    // itself when closed (WA_DeleteOnClose), which clears `instance`.
    instance = new InfoWindow();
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
