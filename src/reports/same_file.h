// Whether two names lead to one file, as the kernel resolves them: the one
// check behind every refusal to write over an input, a recording or an open
// output. Names are never folded as text: "link/../x" is wherever the link's
// target's parent holds x.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kestavon {

// What a name leads to. An existing file is its device and inode (links and
// second names included). A name that does not exist yet is its folder's
// device and inode and its last component: the file that writing it would
// make. A dangling symbolic link leads where it points.
struct FileIdentity {
  bool known = false;  // false: the name's folder cannot be reached either
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;  // the last component, for a file that does not exist yet

  bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const std::string& path);
// The file an open descriptor writes to; unknown for anything but a regular
// file (a terminal or pipe is no file of the batch).
FileIdentity IdentityOfDescriptor(int fd);

// True when both names lead to one file. Names whose folders cannot be
// reached are compared as given.
bool SameFile(const std::string& a, const std::string& b);

// True when the open descriptor `fd` writes to one of `files`: standard
// output redirected into an input (`> a.kss` after reading a.kss, `>>
// archive.sqlite`) would destroy it like any other output. False for a
// terminal, a pipe or any other descriptor that is no regular file.
bool DescriptorIsAnyOf(int fd, const std::vector<std::string>& files);

}  // namespace kestavon
