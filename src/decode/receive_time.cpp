/*
 * Reads text of exactly the form YYYY-MM-DD hh:mm:ss into seconds since the Unix epoch; any other
 * text or an impossible date or time gives nothing.
 */
#include "decode/receive_time.h"

#include <chrono>

namespace kestavon {

std::optional<int64_t> ReceiveSeconds(std::string_view text) {
  if (text.size() != 19) return std::nullopt;
  static constexpr std::string_view kForm = "dddd-dd-dd dd:dd:dd";
  for (size_t i = 0; i < kForm.size(); ++i) {
    const char c = text[i];
    if (kForm[i] == 'd' ? (c < '0' || c > '9') : c != kForm[i]) return std::nullopt;
  }
  auto number = [&](size_t at, size_t digits) {
    int value = 0;
    for (size_t i = at; i < at + digits; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  using namespace std::chrono;
  const year_month_day date{year{number(0, 4)}, month{static_cast<unsigned>(number(5, 2))},
                            day{static_cast<unsigned>(number(8, 2))}};
  // ok() refuses month 0 or 13 and a day past its month's end, such as February 30.
  if (!date.ok()) return std::nullopt;
  const int64_t days = sys_days{date}.time_since_epoch().count();
  // One day and one second after the epoch gives 86401.
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

}  // namespace kestavon
