// Server log files (.log): one frame per line, lines ended by a line feed only
// (a carriage return stays part of its line; text after the last line feed is
// not a line). Layout by character position:
//   1..19  receive time, copied into RxStamp
//   20     separator, never looked at
//   21..   the frame without its KISS command byte as hexadecimal text, KISS
//          escaping still in place as the byte groups "DBDC" and "DBDD"
// Every line goes to DecodeFrame; FrameBuf(1) is left as it was.
#pragma once

#include <string>
#include <string_view>

#include "capture/file_summary.h"
#include "decode/load_context.h"

namespace kestavon {

// Reads one log. Never fails to the batch: a file that cannot be opened or
// read gives no lines, and its summary says why (`read` false, `error`). Shows the path in the status line, and before each line its index
// (from 0) in the position field followed by a chance for the window to
// process events. Sets the busy pointer and leaves it on. When an event pass
// says the load is to end, the line it came before is not decoded and the
// summary reports `cancelled`.
FileSummary ReadServerLog(const std::string& path, LoadContext& ctx);

// The lines of a log already in memory (what ReadServerLog does after reading
// the file, without the status line and busy pointer): their counts, and
// whether an event pass ended the load.
FileSummary ReadServerLogText(std::string_view text, LoadContext& ctx);

// One line without its line feed: sets RxStamp, FrameBuf and FrameLen and
// decodes the frame.
FrameUse DecodeServerLogLine(std::string_view line, LoadContext& ctx);

}  // namespace kestavon
