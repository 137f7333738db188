// `kestavon archive check`: whether an archive holds what it should. First
// the engine's own check of its storage, then the program's: every frame's
// kind, receive instant, on-board time and values are what its bytes decode
// to, and every block of envelopes agrees with the frames it covers.
#pragma once

#include <functional>
#include <string>

#include "archive/archive_store.h"

namespace kestavon::archive {

struct CheckCounts {
  long long frames = 0;    // frames read
  long long blocks = 0;    // blocks compared
  long long problems = 0;  // everything found wrong, also what was not listed
};

// Hands each problem found to `problem` (one line of text; after the first
// kListedProblems only the count goes on). A failure to read on is itself a
// problem: the check stops there and says so.
inline constexpr long long kListedProblems = 100;
CheckCounts CheckArchive(ArchiveStore& store, const std::function<void(const std::string&)>& problem);

}  // namespace kestavon::archive
