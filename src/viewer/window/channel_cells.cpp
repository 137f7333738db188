/*
 * Builds the 24 channel cells and keeps pointers to their widgets: for each channel a radio
 * button, a read-only value field and a unit label. Each cell is placed in the sensors group, the
 * power group or the window, as kCellPlaces says. The constructor wires each button to the
 * `clicked` callback. SetLabels later fills the captions, units and tooltips. ShowValues and
 * ClearValues fill and empty the fields. A selection is drawn in two calls: ClearOthers, then
 * MarkSelected.
 */
#include "viewer/window/channel_cells.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "decode/channel_table.h"
#include "viewer/shared/qt_text.h"
#include "viewer/shared/whole_text.h"
#include "viewer/shared/window_look.h"
#include "viewer/window/cell_places.h"

namespace kestavon {
namespace {

using namespace look;

QString IndexedName(const char* array, int index) {
  // For example, IndexedName("Text1", 7) gives "Text1(7)".
  return QStringLiteral("%1(%2)").arg(QLatin1String(array)).arg(index);
}

}  // namespace

ChannelCells::ChannelCells(QWidget* sensors, QWidget* power, QWidget* window, const QFont& font,
                           std::function<void(int channel)> clicked) {
  // The cells do not take the groups' bold grey caption look.
  const QColor text = ReadableText(QApplication::palette().color(QPalette::WindowText), kWindowGrey);
  for (int i = 0; i < kChannelCount; ++i) {
    const CellPlace& place = kCellPlaces[static_cast<size_t>(i)];
    // Any place that is neither Sensors nor Power goes on the window.
    QWidget* container = place.container == CellContainer::Sensors ? sensors
                         : place.container == CellContainer::Power ? power
                                                                   : window;
    // "Option1" stays the caption until SetLabels replaces it.
    auto* option = new QRadioButton(QStringLiteral("Option1"), container);
    option->setObjectName(IndexedName("Option1", i));
    option->setGeometry(place.left, place.top, kOptionWidth, kOptionHeight);
    option->setAutoExclusive(false);  // the click handler clears the others
    auto* value = new QLineEdit(container);
    value->setObjectName(IndexedName("Text1", i));
    value->setGeometry(place.left + kValueOffset, place.top, kValueWidth, kValueHeight);
    value->setReadOnly(true);
    auto* unit = new QLabel(container);
    unit->setObjectName(IndexedName("Label2", i));
    unit->setGeometry(place.left + kUnitOffset, place.top, kUnitWidth, kUnitHeight);
    for (QWidget* cell : {static_cast<QWidget*>(option), static_cast<QWidget*>(value),
                          static_cast<QWidget*>(unit)}) {
      cell->setFont(font);
      SetColour(cell, QPalette::WindowText, text);
    }
    // Every field starts in the window grey; ClearOthers turns the fields of unselected channels
    // white.
    SetColour(value, QPalette::Base, kWindowGrey);
    // KeepValueWhole takes the field's current width as its designed width, so the field's
    // geometry must be set before this call.
    KeepValueWhole(value, font);
    // The Tab key walks the channel buttons; a value field takes the focus
    // only when clicked (to select and copy its text). Nothing of the hidden
    // channel can take it.
    value->setFocusPolicy(Qt::ClickFocus);
    if (IsHiddenCell(place)) {
      option->setFocusPolicy(Qt::NoFocus);
      value->setFocusPolicy(Qt::NoFocus);
    }
    // Each lambda captures its own `i`. The button is checked again before the callback runs, so
    // the callback sees it checked.
    QObject::connect(option, &QRadioButton::clicked, option, [option, clicked, i] {
      option->setChecked(true);  // a click never clears a selection
      clicked(i);
    });
    options_[static_cast<size_t>(i)] = option;
    values_[static_cast<size_t>(i)] = value;
    units_[static_cast<size_t>(i)] = unit;
  }
}

QString ChannelCells::CaptionText(int channel) const { return Option(channel)->text(); }
QString ChannelCells::ValueText(int channel) const { return Value(channel)->text(); }
QString ChannelCells::UnitText(int channel) const { return Unit(channel)->text(); }

void ChannelCells::SetLabels() {
  // Captions and units are set in full first, because the tooltip loop below reads them back from
  // the widgets.
  for (int i = 0; i < kChannelCount; ++i) Option(i)->setText(FromWindows1252(Channel(i).caption));
  for (int i = 0; i < kChannelCount; ++i) Unit(i)->setText(FromWindows1252(Channel(i).unit));
  for (int i = 0; i < kChannelCount; ++i) {
    const QString unit = Unit(i)->text();
    // For example, caption "Temp" with unit "C" gives "Chart Temp over all records, in C"; an
    // empty unit drops the ", in" part.
    const QString tip = QStringLiteral("Chart %1 over all records").arg(Option(i)->text()) +
                        (unit.isEmpty() ? QString() : QStringLiteral(", in %1").arg(unit));
    Option(i)->setToolTip(tip);
    Unit(i)->setToolTip(tip);
  }
}

void ChannelCells::ClearValues() {
  // The hidden channel's field is emptied as well.
  for (QLineEdit* value : values_) value->clear();
}

void ChannelCells::ShowValues(const std::array<std::string, kChannelCount>& texts) {
  for (int i = 0; i < kChannelCount; ++i) Value(i)->setText(FromWindows1252(texts[static_cast<size_t>(i)]));
}

// Only the other cells are reset here; the channel's own field colour is left for MarkSelected.
void ChannelCells::ClearOthers(int channel) {
  for (int j = 0; j < kChannelCount; ++j) {
    if (j == channel) continue;
    SetColour(Value(j), QPalette::Base, kWhite);
    Option(j)->setChecked(false);
  }
}

// Only the field's colour changes; the button's checked state is left alone.
void ChannelCells::MarkSelected(int channel) { SetColour(Value(channel), QPalette::Base, kLightYellow); }

}  // namespace kestavon
