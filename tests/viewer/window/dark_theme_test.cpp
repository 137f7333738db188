// Under a dark desktop theme the window keeps its light backgrounds, so it
// must not take the theme's light text: every caption, value and status
// text, as drawn, stands out from what lies behind it.
#include <QApplication>
#include <QCheckBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>
#include <QtTest>
#include <cmath>

#include "form_fixture.h"
#include "viewer/limits/window_limits.h"
#include "viewer/window/info_window.h"

using kestavon::testing::FormFixture;

namespace {

QPalette DarkPalette() {
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(45, 45, 45));
  dark.setColor(QPalette::WindowText, Qt::white);
  dark.setColor(QPalette::Base, QColor(30, 30, 30));
  dark.setColor(QPalette::AlternateBase, QColor(53, 53, 53));
  dark.setColor(QPalette::Text, Qt::white);
  dark.setColor(QPalette::Button, QColor(53, 53, 53));
  dark.setColor(QPalette::ButtonText, Qt::white);
  dark.setColor(QPalette::ToolTipBase, QColor(53, 53, 53));
  dark.setColor(QPalette::ToolTipText, Qt::white);
  dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(127, 127, 127));
  dark.setColor(QPalette::Disabled, QPalette::Text, QColor(127, 127, 127));
  return dark;
}

// Contrast of two colours by their relative luminance, 1 to 21.
double ContrastRatio(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& c) {
    const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour most pixels of `image` have, and the pixel farthest from it in
// brightness: the background and the text drawn on it.
double TextContrast(const QImage& image) {
  QHash<QRgb, int> counts;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y) | 0xFF000000u];
  }
  QRgb background = 0;
  int most = -1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    if (it.value() > most) {
      most = it.value();
      background = it.key();
    }
  }
  double best = 1.0;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    best = std::max(best, ContrastRatio(QColor::fromRgb(it.key()), QColor::fromRgb(background)));
  }
  return best;
}

// The part of a widget where its text is: past a button's indicator, inside
// a field's frame.
QRect TextArea(const QWidget* widget) {
  QRect area = widget->rect();
  if (qobject_cast<const QRadioButton*>(widget) || qobject_cast<const QCheckBox*>(widget)) {
    const QStyle* style = widget->style();
    const bool radio = qobject_cast<const QRadioButton*>(widget) != nullptr;
    const int indicator = style->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth,
                                             nullptr, widget);
    area.setLeft(indicator + 1);
  } else if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
             qobject_cast<const QPushButton*>(widget)) {
    area.adjust(3, 3, -3, -3);
  }
  return area;
}

}  // namespace

class DarkThemeTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(DarkPalette());
  }
  void textsStandOutFromTheirBackgrounds_data();
  void textsStandOutFromTheirBackgrounds();
  void aboutWindowTextsStandOut();
  void alarmCounterReadsAndIsWhole_data();
  void alarmCounterReadsAndIsWhole();
};

void DarkThemeTest::textsStandOutFromTheirBackgrounds_data() {
  QTest::addColumn<QString>("name");
  for (const char* name : {"Option1(5)", "Text1(5)", "Label2(5)", "Option1(14)", "Text1(14)", "Text1(3)",
                           "Label2(14)", "Text4", "Text2", "Label5", "Text6", "Text5", "Command1", "Check1"}) {
    QTest::newRow(name) << QString::fromLatin1(name);
  }
}

void DarkThemeTest::textsStandOutFromTheirBackgrounds() {
  QFETCH(QString, name);
  FormFixture f;
  kestavon::testing::Fill(f.form->State(), 3, 3);
  f.form->RefreshAfterLoad();  // selects channel 5: its value field turns yellow, the others white
  f.Find<QPlainTextEdit>("Text5")->setPlainText(QStringLiteral("KESTAVON-1 BEACON 0042"));
  f.Find<QLineEdit>("Text4")->setText(QStringLiteral("pass1.kss: 400 frames"));
  auto* widget = f.Find<QWidget>(name);
  QVERIFY(widget);
  const QImage image = f.form->grab().toImage();
  const QRect area = TextArea(widget).translated(widget->mapTo(f.form.get(), QPoint(0, 0)));
  const double contrast = TextContrast(image.copy(area));
  QVERIFY2(contrast >= 3.0, qPrintable(QStringLiteral("contrast %1").arg(contrast)));
}

void DarkThemeTest::aboutWindowTextsStandOut() {
  kestavon::InfoWindow info;
  const QImage image = info.grab().toImage();
  for (const char* name : {"Label1", "Label2", "Label6", "Label11"}) {
    auto* label = info.findChild<QLabel*>(QLatin1String(name));
    QVERIFY(label);
    const QRect area = label->rect().translated(label->mapTo(&info, QPoint(0, 0)));
    QVERIFY2(TextContrast(image.copy(area)) >= 3.0, name);
  }
}

void DarkThemeTest::alarmCounterReadsAndIsWhole_data() {
  QTest::addColumn<QList<int>>("sensors");  // the loads, in sensor records, one after another
  // Channel 3's limits: green at record 1, yellow at 2, red from 3 on.
  QTest::newRow("no alarm") << QList<int>{1};
  QTest::newRow("yellow") << QList<int>{2};
  QTest::newRow("red") << QList<int>{4};
  QTest::newRow("no alarm after a red one") << QList<int>{4, 0};
}

// The counts beside the menus, in every state: their text stands out from
// what lies behind it and is drawn whole inside the label, which the menu
// bar gives all the room its text needs.
void DarkThemeTest::alarmCounterReadsAndIsWhole() {
  QFETCH(QList<int>, sensors);
  // A desktop theme may give labels a palette of their own (the last test:
  // it stays for the rest of the run).
  QApplication::setPalette(DarkPalette(), "QLabel");
  FormFixture f;
  kestavon::LimitsTable table;
  table[3] = kestavon::ChannelLimits{{}, {}, 2, 3, 1};
  f.form->Limits().SetTable(table);
  f.form->show();
  QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
  for (const int n : sensors) {
    if (n == 0) {
      f.askAnswers.push_back(true);
      f.form->OnClearRecords();
      continue;
    }
    kestavon::testing::Fill(f.form->State(), n, 0);
    f.form->RefreshAfterLoad();
  }
  QLabel* counts = f.form->Limits().Counts();
  QVERIFY(counts->isVisible());
  QCoreApplication::processEvents();
  const QFontMetrics metrics(counts->font());
  QVERIFY2(counts->contentsRect().width() >= metrics.horizontalAdvance(counts->text()),
           qPrintable(QStringLiteral("%1 px for %2 px").arg(counts->contentsRect().width())
                          .arg(metrics.horizontalAdvance(counts->text()))));
  QVERIFY(f.form->rect().contains(QRect(counts->mapTo(f.form.get(), QPoint(0, 0)), counts->size())));
  const QImage image = f.form->grab().toImage();
  const QRect area = counts->contentsRect().translated(counts->mapTo(f.form.get(), QPoint(0, 0)));
  const double contrast = TextContrast(image.copy(area));
  QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("contrast %1").arg(contrast)));
}

QTEST_MAIN(DarkThemeTest)
#include "dark_theme_test.moc"
