// Texts shown whole: a value too wide for its field is drawn in a smaller
// size of the same font, never with its first digits or its sign scrolled
// away; a status text too long for the line is cut at its end with "…" and
// shown whole in the tooltip.
#include <QFontInfo>
#include <QLineEdit>
#include <QtTest>

#include "form_fixture.h"
#include "viewer/window/status_line.h"

using kestavon::testing::Fill;
using kestavon::testing::FormFixture;

namespace {

// True when the line edit shows `field->text()` from its first to its last
// character: with all of it selected, the anchor (before the first
// character) stands where an empty field of the same font has its cursor,
// so nothing was scrolled out on the left, and the cursor (after the last
// character) lies inside the field.
bool ShowsWholeText(QLineEdit* field) {
  QLineEdit empty;
  empty.setFont(field->font());
  empty.setFrame(field->hasFrame());
  empty.resize(field->size());
  const QRect start = empty.inputMethodQuery(Qt::ImCursorRectangle).toRect();
  field->setSelection(0, static_cast<int>(field->text().size()));
  const QRect first = field->inputMethodQuery(Qt::ImAnchorRectangle).toRect();
  const QRect last = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  field->deselect();
  return first.left() == start.left() && last.center().x() < field->width();
}

}  // namespace

class WholeTextTest : public QObject {
  Q_OBJECT

 private slots:
  void valuesAreShownWhole_data();
  void valuesAreShownWhole();
  void positionFieldShowsItsWholeText();
  void longStatusIsCutAtItsEndAndWholeInTheTooltip();
};

void WholeTextTest::valuesAreShownWhole_data() {
  QTest::addColumn<double>("value");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("smaller");  // drawn smaller than the window's 8.25 points
  QTest::newRow("fits") << 123.45 << "123.45" << false;
  QTest::newRow("negative, fits") << -0.5 << "-0.50" << false;
  QTest::newRow("six digits") << 178169.46 << "178169.46" << true;
  QTest::newRow("six digits and a sign") << -137045.86 << "-137045.86" << true;
  // Too long even for the smallest size: the field grows.
  QTest::newRow("nine digits and a sign") << -123456789.0 << "-123456789.00" << true;
}

void WholeTextTest::valuesAreShownWhole() {
  QFETCH(double, value);
  QFETCH(QString, text);
  QFETCH(bool, smaller);
  FormFixture f;
  f.form->show();
  Fill(f.form->State(), 3, 3);
  f.form->State().SensorRecs.slot(1).Values[3] = value;
  f.form->State().PowerRecs.slot(1).Values[9] = value;  // channel 20, in the power group
  f.form->RefreshAfterLoad();
  for (const char* name : {"Text1(3)", "Text1(20)"}) {
    auto* field = f.Find<QLineEdit>(name);
    QCOMPARE(field->text(), text);
    QVERIFY2(ShowsWholeText(field), name);
    QCOMPARE(field->font().family(), f.form->font().family());
    QCOMPARE(field->font().pointSizeF() < 8.25, smaller);
  }
  // The next record's small value is drawn in the full size again, in the
  // field's own width.
  f.form->MoveToRecord(2);
  QCOMPARE(f.Find<QLineEdit>("Text1(3)")->font().pointSizeF(), 8.25);
  QCOMPARE(f.Find<QLineEdit>("Text1(3)")->width(), 49);
}

void WholeTextTest::positionFieldShowsItsWholeText() {
  FormFixture f;
  f.form->show();
  auto* position = f.Find<QLineEdit>("Text2");
  position->setText(QStringLiteral("#10000 / 10000"));
  QVERIFY(ShowsWholeText(position));
}

void WholeTextTest::longStatusIsCutAtItsEndAndWholeInTheTooltip() {
  FormFixture f;
  f.form->show();
  auto* status = f.Find<kestavon::StatusLine>("Text4");
  QVERIFY(status);
  status->setText(QStringLiteral("/tmp/a.kss has been written"));
  QVERIFY(status->toolTip().isEmpty());
  QCOMPARE(status->ShownText(), status->text());

  const QString whole = QStringLiteral("/home/station/captures/") + QString(60, QLatin1Char('x')) +
                        QStringLiteral("/pass-2016-04-03.kss has been written");
  status->setText(whole);
  QCOMPARE(status->text(), whole);  // read back whole
  QCOMPARE(status->toolTip(), whole);
  const QString shown = status->ShownText();
  QVERIFY(shown.endsWith(QChar(0x2026)));
  QVERIFY(whole.startsWith(shown.chopped(1)));
  QVERIFY(shown.size() > 40);
  // Drawn as the line edit draws that cut text itself: from its start.
  const QImage cut = status->grab().toImage();
  status->setText(shown);
  QCOMPARE(status->grab().toImage(), cut);
}

QTEST_MAIN(WholeTextTest)
#include "whole_text_test.moc"
