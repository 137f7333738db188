// The about window: one modeless instance, its layout and its look.
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <memory>

#include "viewer/window/info_window.h"

namespace kestavon {
namespace {

// Counts the top-level widgets that are InfoWindows and are visible, so a closed window that still
// exists but is hidden does not count.
int OpenInfoWindows() {
  int count = 0;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (dynamic_cast<InfoWindow*>(widget) == nullptr) continue;
    if (widget->isVisible()) ++count;
  }
  return count;
}

}  // namespace

class InfoWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void infoCommandShowsOneModelessWindow();
  void layout_data();
  void layout();
  void linksAndDisclaimerLook();
};

void InfoWindowTest::infoCommandShowsOneModelessWindow() {
  // ShowInfoWindow keeps its window in this QPointer. The test expects the second call to return
  // the window the first call made, and the pointer turns null once that window is destroyed.
  QPointer<InfoWindow> instance;
  InfoWindow* first = ShowInfoWindow(instance);
  InfoWindow* second = ShowInfoWindow(instance);

  QVERIFY(first != nullptr);
  QCOMPARE(second, first);
  QCOMPARE(OpenInfoWindows(), 1);
  QVERIFY(!first->isModal());
  QCOMPARE(first->windowModality(), Qt::NonModal);
  QCOMPARE(first->windowTitle(), QStringLiteral("Info"));
  QCOMPARE(first->size(), QSize(572, 308));
  // Neither the minimize nor the maximize button hint may be set on the window.
  QVERIFY(!(first->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

  // Closing destroys it; the next "Info" opens a new one.
  first->close();
  // QTRY_VERIFY keeps processing events until the pointer is null, because the window may be
  // destroyed after close() returns rather than inside it.
  QTRY_VERIFY(instance.isNull());
  QCOMPARE(OpenInfoWindows(), 0);
  InfoWindow* third = ShowInfoWindow(instance);
  QVERIFY(third != nullptr);
  QCOMPARE(OpenInfoWindows(), 1);
  // Esc closes it too, with the focus anywhere in it.
  QVERIFY(QTest::qWaitForWindowExposed(third));
  QTest::keyClick(third, Qt::Key_Escape);
  QTRY_VERIFY(instance.isNull());
  QCOMPARE(OpenInfoWindows(), 0);
}

// Each row names a child by its object name, gives its geometry and gives its label text. Geometry
// is relative to the parent widget, so the version label's (8, 16) is measured from its parent,
// not from the window.
void InfoWindowTest::layout_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QRect>("place");
  QTest::addColumn<QString>("text");  // "" for elements without a fixed text
  QTest::newRow("title") << "Label1" << QRect(8, 8, 393, 25) << "Kestavon-1 Telemetry Decoder";
  QTest::newRow("version group") << "Frame1" << QRect(8, 96, 225, 41) << "";
  QTest::newRow("version") << "Label2" << QRect(8, 16, 209, 17) << "Version 0.6    (03 Apr 2016)";
  QTest::newRow("homepage caption") << "Label6" << QRect(8, 152, 57, 17) << "Homepage:";
  QTest::newRow("homepage") << "Label4" << QRect(72, 152, 121, 17) << "www.example.org";
  QTest::newRow("e-mail caption") << "Label7" << QRect(8, 168, 41, 17) << "e-mail:";
  QTest::newRow("e-mail") << "Label5" << QRect(72, 168, 121, 17) << "info@example.org";
  QTest::newRow("picture") << "Image1" << QRect(264, 8, 300, 200) << "";
  QTest::newRow("disclaimer") << "Label11" << QRect(8, 216, 553, 81) << "";
}

void InfoWindowTest::layout() {
  QFETCH(QString, name);
  QFETCH(QRect, place);
  QFETCH(QString, text);
  InfoWindow window;
  auto* element = window.findChild<QWidget*>(name);
  QVERIFY(element != nullptr);
  QCOMPARE(element->geometry(), place);
  // The text check uses qobject_cast, so a row with a non-empty text must name a QLabel.
  if (!text.isEmpty()) QCOMPARE(qobject_cast<QLabel*>(element)->text(), text);
}

void InfoWindowTest::linksAndDisclaimerLook() {
  InfoWindow window;
  for (const char* name : {"Label4", "Label5"}) {
    const auto* link = window.findChild<QLabel*>(QLatin1String(name));
    QVERIFY(link != nullptr);
    // Both link labels, Label4 and Label5, must draw their text in pure blue and underlined.
    QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QVERIFY(link->font().underline());
  }
  const auto* disclaimer = window.findChild<QLabel*>(QStringLiteral("Label11"));
  QVERIFY(disclaimer != nullptr);
  QVERIFY(disclaimer->wordWrap());
  QVERIFY(disclaimer->text().contains(QStringLiteral("warranty")));
  QCOMPARE(disclaimer->palette().color(QPalette::WindowText), QColor(128, 128, 128));
  QCOMPARE(window.palette().color(QPalette::Window), QColor(Qt::white));
  // Masking with AlignHCenter checks only the horizontal centring of the version label and ignores
  // its vertical alignment flags.
  QCOMPARE(window.findChild<QLabel*>(QStringLiteral("Label2"))->alignment() & Qt::AlignHCenter,
           Qt::AlignHCenter);
}

}  // namespace kestavon

// QTEST_MAIN builds the application object the widgets need and runs every private slot. The moc
// include is needed because the Q_OBJECT class is declared in this file.
QTEST_MAIN(kestavon::InfoWindowTest)
#include "info_window_test.moc"
