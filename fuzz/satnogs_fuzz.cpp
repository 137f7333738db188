// The SatNOGS frame file reader against a plain reading of the same text:
// cut at line feeds, take each line apart, and hand the frame lines over in
// the file's order, or in reverse when its first frame line is newer than
// its last. The input is the file; the reader takes it from a file in blocks
// of 1 to 64 bytes (the text's first byte chooses), so every block edge and
// both directions are met with small inputs.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "capture/satnogs_line.h"
#include "capture/satnogs_reader.h"
#include "decode/frame_decoder.h"
#include "decode/frame_listener.h"
#include "fuzz_support.h"

namespace {

using namespace kestavon;

// The receive time of every frame the decoder is given, in order.
class StampListener final : public FrameListener {
 public:
  void FrameDecoded(const DecodedFrame& frame) override { stamps.emplace_back(frame.rxText); }
  bool NeedsWholeFrames() const override { return false; }
  std::vector<std::string> stamps;
};

std::string Normalised(std::string_view rxText) {
  std::string time(rxText);
  time[10] = ' ';
  return time;
}

const std::string& ScratchFile() {
  static const std::string path = [] {
    std::string pattern = "/tmp/kestavon-satnogs-fuzz-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    KESTAVON_FUZZ_CHECK(fd >= 0);
    ::close(fd);
    return pattern;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestavon::fuzz;
  const std::string text(data, data + size);
  if (size > 0 && size > kLongestSatnogsLine) return 0;

  // The expected frames: every line, the last one also without its line feed.
  std::vector<std::string> frameStamps;
  long long malformed = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    std::string why;
    if (const auto taken = ReadSatnogsLine(line, why)) {
      frameStamps.emplace_back(taken->rxText);
    } else if (!line.empty() && line != "\r") {
      ++malformed;
    }
    start = end + 1;
  }
  if (frameStamps.size() >= 2 && Normalised(frameStamps.front()) > Normalised(frameStamps.back())) {
    std::vector<std::string> reversed(frameStamps.rbegin(), frameStamps.rend());
    frameStamps.swap(reversed);
  }

  const std::string& path = ScratchFile();
  FILE* out = std::fopen(path.c_str(), "wb");
  KESTAVON_FUZZ_CHECK(out != nullptr);
  KESTAVON_FUZZ_CHECK(std::fwrite(text.data(), 1, text.size(), out) == text.size());
  KESTAVON_FUZZ_CHECK(std::fclose(out) == 0);

  const RegionalForms forms;
  TelemetryState& state = FreshState(0, false);
  StampListener stamps;
  FrameDecoder decoder(state, forms);
  decoder.AddListener(&stamps);
  const size_t block = size == 0 ? 1 : 1 + (data[0] & 63u);
  const FileSummary summary = ReadSatnogsFileInBlocks(path, decoder, {}, block);

  CheckInvariants(state);
  KESTAVON_FUZZ_CHECK(summary.read);
  KESTAVON_FUZZ_CHECK(summary.malformedLines == malformed);
  KESTAVON_FUZZ_CHECK(stamps.stamps == frameStamps);
  const FrameCounts& n = summary.frames;
  KESTAVON_FUZZ_CHECK(n.timestamp == 0);
  KESTAVON_FUZZ_CHECK(n.beacon + n.sensor + n.power + n.other == static_cast<long long>(frameStamps.size()));
  return 0;
}
