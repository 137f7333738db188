// A text of a stored record: its receive time or its on-board time. Both are
// nearly always 19 characters ("2016-04-03 14:05:09"), which std::string
// keeps on the heap; a large capture stores 20000 records in a few
// milliseconds, and two allocations per record (and two frees when the state
// goes) were a good part of that. Texts of up to kInline characters are kept
// in the object itself; longer ones (a user's long date forms) on the heap.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace kestavon {

class RecordText {
 public:
  static constexpr size_t kInline = 23;

  RecordText() = default;
  RecordText(std::string_view text) { assign(text); }  // NOLINT: implicit, as a string's
  RecordText(const char* text) : RecordText(std::string_view(text)) {}
  RecordText(const std::string& text) : RecordText(std::string_view(text)) {}
  RecordText(const RecordText& other) { assign(other.view()); }
  RecordText(RecordText&& other) noexcept = default;
  RecordText& operator=(const RecordText& other) {
    if (this != &other) assign(other.view());
    return *this;
  }
  RecordText& operator=(RecordText&& other) noexcept = default;
  RecordText& operator=(std::string_view text) {
    assign(text);
    return *this;
  }
  RecordText& operator=(const char* text) { return *this = std::string_view(text); }
  RecordText& operator=(const std::string& text) { return *this = std::string_view(text); }

  void assign(std::string_view text) {
    if (text.size() <= kInline) {
      if (!text.empty()) std::memcpy(inline_.data(), text.data(), text.size());  // an empty view may hold no pointer
      size_ = static_cast<uint8_t>(text.size());
      long_.reset();
    } else {
      long_ = std::make_unique<std::string>(text);
      size_ = kLong;
    }
  }
  void clear() { assign({}); }

  std::string_view view() const {
    return size_ == kLong ? std::string_view(*long_) : std::string_view(inline_.data(), size_);
  }
  operator std::string_view() const { return view(); }  // NOLINT: reads as a string
  std::string str() const { return std::string(view()); }
  size_t size() const { return view().size(); }
  bool empty() const { return size() == 0; }

  friend bool operator==(const RecordText& a, const RecordText& b) { return a.view() == b.view(); }
  friend bool operator==(const RecordText& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const RecordText& a, const char* b) { return a.view() == std::string_view(b); }
  friend bool operator==(const RecordText& a, const std::string& b) { return a.view() == b; }
  friend std::ostream& operator<<(std::ostream& out, const RecordText& text) { return out << text.view(); }

 private:
  static constexpr uint8_t kLong = 0xFF;  // size_ of a text held in long_
  std::array<char, kInline> inline_{};
  uint8_t size_ = 0;
  std::unique_ptr<std::string> long_;
};

}  // namespace kestavon
