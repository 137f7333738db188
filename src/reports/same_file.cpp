/*
 * Turns a path into a FileIdentity the way the kernel would resolve it, so names are compared by
 * what they lead to, not as text. An existing file gives its device and inode. A dangling link is
 * followed by hand, at most kMaxLinks times. A name that does not exist gives its folder's
 * identity plus its last component. SameFile compares two such identities, and DescriptorIsAnyOf
 * compares one open regular file with each name in a list.
 */
#include "reports/same_file.h"

#include <sys/stat.h>

#include "capture/long_path.h"
#include "capture/path_parts.h"

namespace kestavon {
namespace {

// As many links as the kernel follows in one name.
constexpr int kMaxLinks = 40;

FileIdentity Existing(const struct stat& st) { return {true, st.st_dev, st.st_ino, {}}; }

FileIdentity Resolve(const std::string& path, int linksLeft) {
  struct stat st {};
  if (path.empty()) return {};
  if (StatLongPath(path, st, true) == 0) return Existing(st);
  if (StatLongPath(path, st, false) == 0) {
    // Only the second lookup found the name. A link is pursued while the count allows; anything
    // else stays unknown.
    if (!S_ISLNK(st.st_mode) || linksLeft == 0) return {};
    // A dangling link: writing it makes the file it points to.
    std::string target = ReadLinkLongPath(path);
    if (target.empty()) return {};
    // Relative link text is taken against the folder part of the link's own path.
    if (target.front() != '/') target = FolderPart(path) + "/" + target;
    // The count goes down on each step, so a loop of links ends as unknown.
    return Resolve(target, linksLeft - 1);
  }
  const std::string name = LastComponent(path);
  // An empty name, "." or ".." cannot be a new file, and a new file needs a folder that is
  // reachable.
  if (name.empty() || name == "." || name == ".." || StatLongPath(FolderPart(path), st, true) != 0 ||
      !S_ISDIR(st.st_mode)) {
    return {};
  }
  FileIdentity identity = Existing(st);
  identity.name = name;
  return identity;
}

}  // namespace

FileIdentity IdentityOf(const std::string& path) { return Resolve(path, kMaxLinks); }

FileIdentity IdentityOfDescriptor(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return Existing(st);
}

bool SameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  const FileIdentity first = IdentityOf(a);
  const FileIdentity second = IdentityOf(b);
  // If either name is unknown, the plain strings decide.
  if (!first.known || !second.known) return a == b;
  return first == second;
}

bool DescriptorIsAnyOf(int fd, const std::vector<std::string>& files) {
  const FileIdentity out = IdentityOfDescriptor(fd);
  if (!out.known) return false;
  for (const std::string& file : files) {
    // A missing input carries a name, so it never matches a descriptor's identity, whose name is
    // empty.
    if (IdentityOf(file) == out) return true;
  }
  return false;
}

}  // namespace kestavon
