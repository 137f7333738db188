// The window's 24 channel cells: for channel i an option button "Option1(i)"
// with the channel's caption, a read-only value field "Text1(i)" and a unit
// label "Label2(i)", built at their places from kCellPlaces inside the two
// groups and the client area. The cells are the one place where the shown
// values live: the reports read captions, values and units back from here.
#pragma once

#include <QString>
#include <array>
#include <functional>

#include "decode/telemetry_state.h"

class QFont;
class QLabel;
class QLineEdit;
class QObject;
class QRadioButton;
class QWidget;

namespace kestavon {

class ChannelCells {
 public:
  // Builds the cells in their containers: `sensors` and `power` are the two
  // groups, `window` the client area (channel 12 stands there). `clicked`
  // runs with the channel when its option button is clicked; a click never
  // clears the button it was made on.
  ChannelCells(QWidget* sensors, QWidget* power, QWidget* window, const QFont& font,
               std::function<void(int channel)> clicked);

  // Channel 0..23; anything else is a programming error (std::out_of_range).
  QRadioButton* Option(int channel) const { return options_.at(static_cast<size_t>(channel)); }
  QLineEdit* Value(int channel) const { return values_.at(static_cast<size_t>(channel)); }
  QLabel* Unit(int channel) const { return units_.at(static_cast<size_t>(channel)); }
  const std::array<QRadioButton*, kChannelCount>& Options() const { return options_; }
  const std::array<QLineEdit*, kChannelCount>& Values() const { return values_; }

  QString CaptionText(int channel) const;
  QString ValueText(int channel) const;
  QString UnitText(int channel) const;

  // Captions and units as the channel table writes them.
  void SetLabels();
  void ClearValues();
  // Value texts of all 24 channels, Windows-1252 bytes.
  void ShowValues(const std::array<std::string, kChannelCount>& texts);

  // The selection highlight, in two steps as a selection makes it: every
  // other cell's field turns white and its button is cleared, then the
  // channel's field turns light yellow.
  void ClearOthers(int channel);
  void MarkSelected(int channel);

 private:
  std::array<QRadioButton*, kChannelCount> options_{};
  std::array<QLineEdit*, kChannelCount> values_{};
  std::array<QLabel*, kChannelCount> units_{};
};

}  // namespace kestavon
