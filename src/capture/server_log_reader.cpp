#include "capture/server_log_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "capture/hex_to_long.h"
#include "capture/kiss_bytes.h"
#include "decode/frame_decoder.h"

namespace kestavon {
namespace {

using kiss::kRxStampLength;
constexpr size_t kHexStart = 20;  // 0-based index of character 21

bool IsGroup(std::string_view hex, size_t at, char a, char b) {
  return at + 1 < hex.size() && hex[at] == a && hex[at + 1] == b;
}

// Value of every character as a hexadecimal digit, -1 for the others.
constexpr std::array<int8_t, 256> kDigitValues = [] {
  std::array<int8_t, 256> values{};
  for (int c = 0; c < 256; ++c) values[static_cast<size_t>(c)] = detail::HexDigit(static_cast<char>(c));
  return values;
}();

// HexGroupValue of a two-character group, by table.
uint8_t GroupValue(char first, char second) {
  const int8_t high = kDigitValues[static_cast<uint8_t>(first)];
  const int8_t low = kDigitValues[static_cast<uint8_t>(second)];
  if (high < 0) return 0;
  return static_cast<uint8_t>(low < 0 ? high : high * 16 + low);
}

// A file's bytes in one piece. The buffer is not zeroed first: for a log of
// 100 MB that pass alone costs a fifth of the reading time.
struct WholeFile {
  std::unique_ptr<char[]> bytes;
  size_t size = 0;
  std::error_code error;  // the file could not be opened or read
  std::string_view text() const { return {bytes.get(), size}; }
};

// The whole file, or nothing when it cannot be opened or read.
WholeFile ReadWholeFile(const std::string& path) {
  WholeFile file;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    file.error = std::error_code(errno, std::generic_category());
    return file;
  }
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    file.error = std::make_error_code(std::errc::is_a_directory);
    return file;
  }
  // The size known from fstat, grown if the file turns out longer.
  size_t capacity = info.st_size > 0 ? static_cast<size_t>(info.st_size) + 1 : size_t{1} << 16;
  file.bytes = std::make_unique_for_overwrite<char[]>(capacity);
  for (;;) {
    if (file.size == capacity) {
      auto larger = std::make_unique_for_overwrite<char[]>(capacity * 2);
      std::memcpy(larger.get(), file.bytes.get(), file.size);
      file.bytes = std::move(larger);
      capacity *= 2;
    }
    const ssize_t got = ::read(fd, file.bytes.get() + file.size, capacity - file.size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      file.size = 0;  // an unreadable file gives no lines
      file.error = std::error_code(errno, std::generic_category());
      break;
    }
    if (got == 0) break;
    file.size += static_cast<size_t>(got);
  }
  ::close(fd);
  return file;
}

}  // namespace

FrameUse DecodeServerLogLine(std::string_view line, LoadContext& ctx) {
  TelemetryState& s = ctx.state;
  s.RxStamp.assign(line.substr(0, kRxStampLength));
  const std::string_view hex = line.size() > kHexStart ? line.substr(kHexStart) : std::string_view();

  // Undo the escaping group by group at byte boundaries; only capital "DBDC"
  // and "DBDD" pairs match, and what a replacement wrote is not looked at
  // again. Group k goes to FrameBuf(k + 1); stores beyond 512 are skipped.
  long long groups = 0;  // whole two-character groups after unescaping
  size_t at = 0;
  while (at + 1 < hex.size()) {
    uint8_t value = 0;
    const bool escape = hex[at] == 'D' && hex[at + 1] == 'B';
    if (escape && IsGroup(hex, at + 2, 'D', 'C')) {
      value = kiss::kFend;
      at += 4;
    } else if (escape && IsGroup(hex, at + 2, 'D', 'D')) {
      value = kiss::kFesc;
      at += 4;
    } else {
      value = GroupValue(hex[at], hex[at + 1]);
      at += 2;
    }
    ++groups;
    if (groups + 1 <= kFrameBufSize) s.FrameBuf[static_cast<size_t>(groups + 1)] = value;
  }

  // FrameLen = 1 + L/2 for L characters after unescaping, an exact half going
  // to the even neighbour. With odd L the final one-character group makes m =
  // groups + 1; FrameLen is m when m is even (the lone character is not part
  // of the frame) and m + 1 when it is odd (it is, as a one-digit byte).
  long long frameLen = 1 + groups;
  if (at < hex.size()) {
    const long long m = groups + 1;
    if (m % 2 == 0) {
      frameLen = m;
    } else {
      frameLen = m + 1;
      if (m + 1 <= kFrameBufSize) s.FrameBuf[static_cast<size_t>(m + 1)] = HexGroupValue(hex[at], '\0', false);
    }
  }
  s.FrameLen = static_cast<int16_t>(std::min<long long>(frameLen, INT16_MAX));
  return DecodeFrame(ctx);
}

FileSummary ReadServerLogText(std::string_view text, LoadContext& ctx) {
  FileSummary counts;
  counts.kind = CaptureKind::ServerLog;
  long long index = 0;
  size_t start = 0;
  while (start < text.size()) {
    const void* feed = std::memchr(text.data() + start, '\n', text.size() - start);
    if (feed == nullptr) break;  // text after the last line feed is no line
    const size_t end = static_cast<size_t>(static_cast<const char*>(feed) - text.data());
    ctx.window.ShowLineCounter(index);
    if (!ctx.window.ProcessPendingEvents()) {
      counts.cancelled = true;
      break;
    }
    const FrameUse use = DecodeServerLogLine(text.substr(start, end - start), ctx);
    CountDecoded(counts, ctx.state.FrameLen, use);
    ++index;
    start = end + 1;
  }
  return counts;
}

FileSummary ReadServerLog(const std::string& path, LoadContext& ctx) {
  ctx.window.SetBusyPointer(true);
  ctx.window.ShowStatus(path);
  const WholeFile file = ReadWholeFile(path);
  FileSummary summary = ReadServerLogText(file.text(), ctx);
  summary.path = path;
  summary.read = !file.error;
  summary.error = file.error;
  return summary;
}

}  // namespace kestavon
