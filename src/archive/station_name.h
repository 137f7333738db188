// The receiving station's name, as the user gives it (--station, the
// window's setting): kept with every batch and written into the exports'
// text and JSON, so it must be plain text.
#pragma once

#include <string>
#include <string_view>

namespace kestavon::archive {

// Why `name` cannot be a station's name (control characters, bytes that are
// no UTF-8), or empty when it can. An empty name is none, which is fine.
std::string StationNameProblem(std::string_view name);

}  // namespace kestavon::archive
