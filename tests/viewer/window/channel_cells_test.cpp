// The 24 channel cells driven on their own, in three plain containers.
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QtTest>

#include "viewer/shared/window_look.h"
#include "viewer/window/channel_cells.h"

using kestavon::ChannelCells;

// Each slot builds its own containers and ChannelCells, so nothing carries over from one test to
// the next.
class ChannelCellsTest : public QObject {
  Q_OBJECT

 private slots:
  void clickReportsItsChannelAndNeverClearsTheButton();
  void selectionWhitensOthersThenMarksTheChannel();
  void labelsAndValuesAreShownFromWindows1252();

 private:
  // These are the three parents that the cells are spread over. The asserts check one cell of each
  // kind: an option in sensors, a value in power and a unit in window.
  struct Containers {
    QWidget sensors, power, window;
  };
};

void ChannelCellsTest::clickReportsItsChannelAndNeverClearsTheButton() {
  Containers c;
  QList<int> clicked;
  // The callback captures clicked by reference, so clicked is declared first and outlives cells.
  ChannelCells cells(&c.sensors, &c.power, &c.window, kestavon::look::WindowFont(8.25, false),
                     [&](int channel) { clicked << channel; });
  QCOMPARE(cells.Option(3)->parentWidget(), &c.sensors);
  QCOMPARE(cells.Value(20)->parentWidget(), &c.power);
  QCOMPARE(cells.Unit(12)->parentWidget(), &c.window);
  // Clicking channel 7 twice reports it twice, so repeated clicks are not filtered out.
  cells.Option(7)->click();
  cells.Option(7)->click();
  cells.Option(15)->click();
  QCOMPARE(clicked, QList<int>({7, 7, 15}));
  QVERIFY(cells.Option(7)->isChecked());  // clearing the others is the selection's job
  QVERIFY(cells.Option(15)->isChecked());
}

void ChannelCellsTest::selectionWhitensOthersThenMarksTheChannel() {
  Containers c;
  ChannelCells cells(&c.sensors, &c.power, &c.window, kestavon::look::WindowFont(8.25, false),
                     [](int) {});
  // Several options are checked first, so ClearOthers has more than one to uncheck.
  for (const int i : {2, 9, 12}) cells.Option(i)->setChecked(true);
  cells.ClearOthers(9);
  QVERIFY(cells.Option(9)->isChecked());
  QVERIFY(!cells.Option(2)->isChecked());
  QVERIFY(!cells.Option(12)->isChecked());
  // After ClearOthers, another channel's value field is white, while the kept channel's field
  // stays grey until MarkSelected turns it light yellow.
  QCOMPARE(cells.Value(0)->palette().color(QPalette::Base), QColor(255, 255, 255));
  QCOMPARE(cells.Value(9)->palette().color(QPalette::Base), QColor(240, 240, 240));  // not yet marked
  cells.MarkSelected(9);
  QCOMPARE(cells.Value(9)->palette().color(QPalette::Base), QColor(255, 255, 192));
}

void ChannelCellsTest::labelsAndValuesAreShownFromWindows1252() {
  Containers c;
  ChannelCells cells(&c.sensors, &c.power, &c.window, kestavon::look::WindowFont(8.25, false),
                     [](int) {});
  cells.SetLabels();
  // The caption ends in a space, and QCOMPARE checks it exactly.
  QCOMPARE(cells.CaptionText(20), QStringLiteral("5V Curr "));
  QCOMPARE(cells.UnitText(0), QStringLiteral("d/s"));
  // Entries that are never assigned stay empty strings, which show as an empty QString (channel 5
  // below).
  std::array<std::string, kestavon::kChannelCount> texts;
  texts[0] = "12.50";
  // The literal is split because "\xB0C" would read C as part of the hex escape; the expected text
  // shows the single byte as a degree sign.
  texts[23] = "\xB0" "C";
  cells.ShowValues(texts);
  QCOMPARE(cells.ValueText(0), QStringLiteral("12.50"));
  QCOMPARE(cells.ValueText(23), QStringLiteral("°C"));
  QCOMPARE(cells.ValueText(5), QString());
  cells.ClearValues();
  QCOMPARE(cells.ValueText(0), QString());
}

QTEST_MAIN(ChannelCellsTest)
#include "channel_cells_test.moc"
