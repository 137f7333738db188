/*
 * Checks an archive against its own contents. CheckArchive first runs the store's storage check,
 * then scans all frames once. Each frame goes to Checker::Frame, which decodes the bytes again and
 * compares kind, receive instant, on-board time, beacon text and values. The same frame goes to
 * Checker::BlockFrame, which rebuilds the envelope blocks of every level and kind as frames arrive
 * in time order, comparing each finished block with the stored one. FinishBlocks then compares the
 * blocks still open and counts stored blocks per level, to catch blocks that cover no frames.
 */
#include "archive/archive_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

#include "archive/archive_blocks.h"
#include "archive/archive_time.h"
#include "decode/frame_decoder.h"
#include "decode/frame_fields.h"
#include "decode/windows1252.h"

namespace kestavon::archive {
namespace {

class Checker {
 public:
  Checker(ArchiveStore& store, const std::function<void(const std::string&)>& problem)
      : store_(store), problem_(problem) {}

  void Problem(const std::string& text) {
    // The postfix increment counts every problem, but only the first kListedProblems are passed
    // on: with the limit at 100, the 101st problem sees 100 and is only counted.
    if (counts_.problems++ < kListedProblems) problem_(text);
  }

  // The frame against what its bytes decode to.
  void Frame(const StoredFrame& frame) {
    ++counts_.frames;
    const std::string where = "frame received \"" + std::string(frame.rxText) + "\" from " + std::string(frame.source);
    if (frame.rxUtc != ReceiveInstant(frame.rxText)) Problem(where + ": its receive instant is not its receive time's");
    const size_t length = frame.bytes.size();
    // The kind follows from the length alone; a length that matches no kind gives nullopt, which
    // never equals the stored kind, so the frame is reported and not decoded.
    const std::optional<FrameKind> kind = length == kBeaconFrameLen   ? std::optional(FrameKind::Beacon)
                                          : length == kSensorFrameLen ? std::optional(FrameKind::Sensor)
                                          : length == kPowerFrameLen  ? std::optional(FrameKind::Power)
                                                                      : std::nullopt;
    if (kind != frame.kind) {
      Problem(where + ": " + std::to_string(length) + " bytes are no " + KindName(frame.kind) + " frame");
      return;
    }
    // Zeroing first keeps a shorter frame from inheriting the tail of a longer one; the bytes then
    // start at buffer_[1], and the decoders below read that layout.
    buffer_.fill(0);
    std::copy(frame.bytes.begin(), frame.bytes.end(), buffer_.begin() + 1);
    std::array<double, kChannelCount> slots{};
    switch (frame.kind) {
      case FrameKind::Beacon: {
        // The text runs from buffer_[18] (the frame's byte 17) through the frame's last byte,
        // since the frame starts at buffer_[1].
        const std::string text(reinterpret_cast<const char*>(&buffer_[18]), kBeaconFrameLen + 1 - 18);
        if (Windows1252ToUtf8(text) != frame.beaconUtf8) Problem(where + ": its beacon text is not its bytes'");
        return;
      }
      case FrameKind::Sensor: {
        // A clock that is no date leaves the record without a time and with
        // zero values.
        const std::optional<DateTime> clock = SensorFrameClock(buffer_);
        // Without a clock the slots stay zero, so the stored values must be all zero too.
        if (clock) FrameChannelValues(buffer_, RecordListKind::Sensor, slots);
        // Both times absent counts as agreement; one present and one absent does not.
        if (frame.obcSeconds != (clock ? std::optional(SecondsOf(*clock)) : std::nullopt)) {
          Problem(where + ": its on-board time is not its bytes'");
        }
        Values(where, frame.values, std::span<const double>(slots.data(), kSensorValueCount));
        return;
      }
      case FrameKind::Power:
        // Its on-board time is the sensor frame's before it: not in its bytes.
        FrameChannelValues(buffer_, RecordListKind::Power, slots);
        Values(where, frame.values, std::span<const double>(slots.data(), kPowerValueCount));
        return;
    }
  }

  // The blocks every level makes of the frames, each compared with the
  // stored one when it is complete (frames come in order of time).
  void BlockFrame(const StoredFrame& frame) {
    // A frame without a receive instant belongs to no block, so it is skipped here.
    if (!frame.rxUtc) return;
    for (int level = 0; level < kBlockLevels; ++level) {
      // There is one open block per level and frame kind.
      Block& block = open_[static_cast<size_t>(level)][static_cast<size_t>(frame.kind)];
      const int64_t index = BlockIndex(level, *frame.rxUtc);
      // Frames arrive in time order, so a new index means the open block has received all its
      // frames and can be compared.
      if (block.count > 0 && block.index != index) {
        Compare(block);
        block = Block{};
      }
      if (block.count == 0) {
        block.kind = frame.kind;
        block.level = level;
        block.index = index;
      }
      // Beacons add no values, so their blocks check only the count and the first and last times.
      block.Add(*frame.rxUtc, frame.kind == FrameKind::Beacon ? std::span<const double>() : frame.values);
    }
  }

  void FinishBlocks() {
    for (auto& level : open_) {
      for (Block& block : level) {
        if (block.count > 0) Compare(block);
      }
    }
    // Blocks of times that hold no frames.
    for (int level = 0; level < kBlockLevels; ++level) {
      long long stored = 0;
      const Status status = store_.ScanBlocks(level, {}, std::nullopt, [&](const Block&) {
        ++stored;
        return true;
      });
      if (!status.ok()) return Problem("cannot read the blocks: " + status.error);
      // made_ counts the blocks compared at each level, and the scan with no kind counts every
      // stored block. Any surplus is made of stored blocks that no frame produced.
      if (stored > made_[static_cast<size_t>(level)]) {
        Problem(std::to_string(stored - made_[static_cast<size_t>(level)]) + " blocks of level " +
                std::to_string(level) + " cover no frames");
      }
    }
  }

  const CheckCounts& Counts() const { return counts_; }

 private:
  // memcmp compares the doubles bit for bit, so 0.0 and -0.0 differ, as do NaNs with different
  // bits.
  void Values(const std::string& where, std::span<const double> stored, std::span<const double> decoded) {
    // Bit for bit: the archive keeps exactly what the decoder stores.
    if (stored.size() != decoded.size() || std::memcmp(stored.data(), decoded.data(), stored.size_bytes()) != 0) {
      Problem(where + ": its values are not those of its bytes");
    }
  }

  static bool Near(double a, double b) {
    // The tolerance is relative with a floor of 1: sums of 1e6 and 1e6+0.0005 agree (allowed
    // 1e-3), while near zero the tolerance is an absolute 1e-9.
    return a == b || std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)});
  }

  // Sums gather in the order frames were added, transaction by transaction,
  // so they are compared to a rounding; the first and last value of frames
  // that share an instant depend on that order too and are not compared.
  static bool Agree(const Block& made, const Block& stored) {
    if (made.count != stored.count || made.firstTime != stored.firstTime || made.lastTime != stored.lastTime ||
        made.channels.size() != stored.channels.size()) {
      return false;
    }
    for (size_t c = 0; c < made.channels.size(); ++c) {
      const ChannelEnvelope& a = made.channels[c];
      const ChannelEnvelope& b = stored.channels[c];
      if (a.min != b.min || a.max != b.max || !Near(a.sum, b.sum)) return false;
    }
    return true;
  }

  void Compare(const Block& made) {
    ++counts_.blocks;
    ++made_[static_cast<size_t>(made.level)];
    const int64_t width = kBlockSeconds[static_cast<size_t>(made.level)];
    std::optional<Block> stored;
    // The range covers the block's seconds: index 5 at width 60 scans 300..359. The callback
    // returns false once the block is found, which ends the scan.
    const Status status = store_.ScanBlocks(made.level, FrameRange{made.index * width, made.index * width + width - 1},
                                            made.kind, [&](const Block& block) {
                                              if (block.index == made.index) stored = block;
                                              return !stored;
                                            });
    const std::string where = "the " + std::string(KindName(made.kind)) + " block of level " +
                              std::to_string(made.level) + " from " + IsoUtc(made.index * width);
    if (!status.ok()) {
      Problem("cannot read " + where + ": " + status.error);
    } else if (!stored) {
      Problem(where + " is missing");
    } else if (!Agree(made, *stored)) {
      Problem(where + " does not agree with its frames");
    }
  }

  ArchiveStore& store_;
  // The reference must outlive the Checker; CheckArchive's parameter does.
  const std::function<void(const std::string&)>& problem_;
  CheckCounts counts_;
  std::array<uint8_t, kFrameBufSize + 1> buffer_{};
  // The inner 3 is one block per frame kind, indexed by the kind's value.
  std::array<std::array<Block, 3>, kBlockLevels> open_{};
  std::array<long long, kBlockLevels> made_{};
};

}  // namespace

CheckCounts CheckArchive(ArchiveStore& store, const std::function<void(const std::string&)>& problem) {
  Checker checker(store, problem);
  if (const Status storage = store.CheckStorage([&](const std::string& text) { checker.Problem(text); });
      !storage.ok()) {
    // Storage that cannot even be checked cannot be read on either.
    checker.Problem(storage.error);
    return checker.Counts();
  }
  // Each frame is checked before it is added to its blocks; returning true keeps the scan going
  // through every frame.
  const Status read = store.Scan({}, [&](const StoredFrame& frame) {
    checker.Frame(frame);
    checker.BlockFrame(frame);
    return true;
  });
  // A scan that stops part-way leaves blocks half built, so FinishBlocks is skipped rather than
  // report blocks that do not agree.
  if (!read.ok()) {
    checker.Problem("the frames cannot be read to their end: " + read.error);
    return checker.Counts();
  }
  checker.FinishBlocks();
  return checker.Counts();
}

}  // namespace kestavon::archive
