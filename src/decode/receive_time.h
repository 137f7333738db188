// The receive time of a stored record: the text as the station wrote it,
// and the instant that text names, read once when the text is set. The
// chart's time axis, the plots and the window's lists all place records by
// that instant, many times over; a text is read only when it is stored, by
// the one rule every part of the program reads receive texts by
// (axis::ReceiveInstant).
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "axis/time_text.h"
#include "decode/record_text.h"

namespace kestavon {

class ReceiveTime : public RecordText {
 public:
  ReceiveTime() = default;
  ReceiveTime(std::string_view text) { assign(text); }  // NOLINT: implicit, as a string's
  ReceiveTime(const char* text) : ReceiveTime(std::string_view(text)) {}
  ReceiveTime(const std::string& text) : ReceiveTime(std::string_view(text)) {}

  ReceiveTime& operator=(std::string_view text) {
    assign(text);
    return *this;
  }
  ReceiveTime& operator=(const char* text) { return *this = std::string_view(text); }
  ReceiveTime& operator=(const std::string& text) { return *this = std::string_view(text); }

  void assign(std::string_view text) {
    RecordText::assign(text);
    const std::optional<int64_t> seconds = axis::ReceiveInstant(text);
    seconds_ = seconds ? *seconds : kNone;
  }
  void clear() { assign({}); }

  // The instant, when the text names one.
  std::optional<int64_t> Seconds() const {
    return seconds_ == kNone ? std::nullopt : std::optional<int64_t>(seconds_);
  }

 private:
  static constexpr int64_t kNone = std::numeric_limits<int64_t>::min();
  int64_t seconds_ = kNone;
};

}  // namespace kestavon
