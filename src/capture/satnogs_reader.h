// Frame files of the SatNOGS database (see satnogs_line.h), read in order of
// receive time. The database writes them newest first: such a file is read
// from its end, block by block, so that the frames reach the decoder oldest
// first and the latest beacon is the newest, as with every other capture.
// A file already oldest first is read from its start. Memory stays bounded
// whatever the file's size: one block and one line (a line longer than
// kLongestSatnogsLine is not a frame line) are held at a time.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "capture/file_summary.h"
#include "capture/load_progress.h"
#include "decode/frame_decoder.h"

namespace kestavon {

inline constexpr size_t kLongestSatnogsLine = 64 * 1024;

// Hands one frame of such a file (or of the database's API) to the decoder:
// `rxText` becomes its receive time, `frame` (without a KISS command byte)
// goes into FrameBuf after a data frame's command byte.
// `observer`, when not empty, is told to the listeners as the frame's station.
FrameUse DecodeSatnogsFrame(FrameDecoder& decoder, std::string_view rxText, std::span<const uint8_t> frame,
                            std::string_view observer = {});

// Reads one file. Each frame line sets RxStamp to its receive time and puts
// the frame into FrameBuf after a data frame's command byte (0), then goes to
// the decoder; blank lines are passed over, and a line that is no frame line
// is counted in the summary (`malformedLines`, the first of them named with
// its line number and why) and never stops the file. Like a server log, a
// file that cannot be opened or read gives no more frames and its summary
// says why. Progress is reported in bytes read, whichever end they came from.
FileSummary ReadSatnogsFile(const std::string& path, FrameDecoder& decoder, ProgressReport progress = {});
// The same in blocks of `blockSize` bytes (at least 1) instead of the
// readers' own, so that tests and fuzzing meet the block edges with small
// files.
FileSummary ReadSatnogsFileInBlocks(const std::string& path, FrameDecoder& decoder, ProgressReport progress,
                                    size_t blockSize);

}  // namespace kestavon
