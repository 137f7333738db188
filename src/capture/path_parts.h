// A path's folder and its last name, the one pair of helpers every part of
// the program splits paths with. A bare name lies in the working folder, so
// its folder is "." (never "", which joined with "/" would name the root).
#pragma once

#include <string>
#include <string_view>

namespace kestavon {

// The folder part of a path: "." for a bare name, "/" at the root, and no
// separator at its end. Trailing separators of the path are dropped first,
// so "a/b/" lies in "a".
std::string FolderPart(std::string_view path);

// The last component of a path, trailing separators dropped: "b" for "a/b"
// and "a/b/", the name itself for a bare name, "" for the root (which has
// no name in a folder).
std::string LastComponent(std::string_view path);

}  // namespace kestavon
