// The server log reader against a plain transcription of its line rules:
// cut at line feeds, unescape the hexadecimal text group by group, round the
// frame length half to even, and convert each group with HexToLong. The whole
// input is the log text. The reader takes it once in one piece and once in
// pieces of 1 to 32 bytes, as it takes a file's blocks (the text's own bytes
// choose the sizes); all three readings must end in the same state.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "capture/server_log_reader.h"
#include "decode/frame_decoder.h"
#include "fuzz_support.h"
#include "support/reference_conversions.h"

namespace {

using namespace kestavon;

void ReadLine(std::string_view line, FrameDecoder& ctx) {
  TelemetryState& s = ctx.state;
  s.RxStamp = std::string(line.substr(0, 19));
  const std::string_view hex = line.size() > 20 ? line.substr(20) : std::string_view();

  std::string unescaped;
  for (size_t k = 0; k < hex.size();) {
    const std::string_view group = hex.substr(k, 2);
    const std::string_view next = k + 2 < hex.size() ? hex.substr(k + 2, 2) : std::string_view();
    if (group == "DB" && next == "DC") {
      unescaped += "C0";
      k += 4;
    } else if (group == "DB" && next == "DD") {
      unescaped += "DB";
      k += 4;
    } else {
      unescaped += group;
      k += 2;
    }
  }

  // 1 + L/2 with a half going to the even neighbour.
  const long long length = static_cast<long long>(unescaped.size());
  long long frameLen = 1 + length / 2;
  if (length % 2 != 0 && frameLen % 2 != 0) ++frameLen;
  for (long long k = 1; k <= frameLen - 1; ++k) {
    const std::string group = unescaped.substr(static_cast<size_t>(2 * k - 2), 2);
    const int32_t value = test::HexToLong(group);
    KESTAVON_FUZZ_CHECK(value >= 0 && value <= 255);
    if (k + 1 <= kFrameBufSize) s.FrameBuf[static_cast<size_t>(k + 1)] = static_cast<uint8_t>(value);
  }
  // Lines beyond the 16-bit length keep the largest length, which no kind has.
  s.FrameLen = static_cast<int16_t>(std::min<long long>(frameLen, INT16_MAX));
  ctx.TakeFrame();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestavon::fuzz;
  const std::string owned(data, data + size);
  const std::string_view text(owned);
  const RegionalForms forms;

  TelemetryState& read = FreshState(0, false);
  CountingListener readListener;
  FrameDecoder readCtx(read, forms);
  readCtx.AddListener(&readListener);
  const FileSummary whole = ReadServerLogText(text, readCtx);

  TelemetryState& pieces = FreshState(2, false);
  CountingListener piecesListener;
  FrameDecoder piecesCtx(pieces, forms);
  piecesCtx.AddListener(&piecesListener);
  ServerLogStreamReader reader(piecesCtx);
  for (size_t at = 0, k = 0; at < text.size(); ++k) {
    const size_t length = std::min<size_t>(1 + (static_cast<uint8_t>(text[k % text.size()]) & 31u), text.size() - at);
    reader.Feed(text.substr(at, length));
    at += length;
  }

  TelemetryState& expected = FreshState(1, false);
  CountingListener expectedListener;
  FrameDecoder expectedCtx(expected, forms);
  expectedCtx.AddListener(&expectedListener);
  size_t start = 0;
  long long lines = 0;
  for (size_t feed = text.find('\n'); feed != std::string_view::npos; feed = text.find('\n', start)) {
    ReadLine(text.substr(start, feed - start), expectedCtx);
    start = feed + 1;
    ++lines;
  }

  CheckInvariants(read);
  KESTAVON_FUZZ_CHECK(SameState(read, expected));
  KESTAVON_FUZZ_CHECK(SameState(pieces, expected));
  const FrameCounts& counted = whole.frames;
  KESTAVON_FUZZ_CHECK(counted == reader.Counts().frames);
  KESTAVON_FUZZ_CHECK(counted.timestamp == 0);
  KESTAVON_FUZZ_CHECK(counted.beacon + counted.sensor + counted.power + counted.other == lines);
  // Text after the last line feed is told, whatever pieces it came in.
  KESTAVON_FUZZ_CHECK(whole.lastLineNotEnded == (start < text.size()));
  KESTAVON_FUZZ_CHECK(reader.LineOpen() == whole.lastLineNotEnded);
  KESTAVON_FUZZ_CHECK(piecesListener.beaconChanges == readListener.beaconChanges);
  return 0;
}
