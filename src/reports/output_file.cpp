#include "reports/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <random>

#include "capture/path_parts.h"
#include "reports/output_paths.h"
#include "reports/same_file.h"

namespace kestavon {
namespace {

// A name that ends in "/" can only be a folder, never a file written: the
// error opening it to write would give (EISDIR, or ENOTDIR for a file
// followed by "/"). None for any other name.
std::error_code FolderOnlyName(int folder, const std::string& name) {
  if (name.empty() || name.back() != '/') return {};
  struct stat st {};
  if (::fstatat(folder, name.c_str(), &st, 0) != 0 && errno != ENOENT) return {errno, std::generic_category()};
  return std::make_error_code(std::errc::is_a_directory);
}

constexpr size_t kBufferSize = 64 * 1024;
constexpr int kNameAttempts = 100;
// As many links as the kernel follows in one name.
constexpr int kMaxLinks = 40;
// A temporary file of our naming that nobody holds and that has not changed
// for this long was left by a killed run.
constexpr time_t kStaleAfterSeconds = 60;
// The temporary name: "." + the target's name + ".kestavon-" + kRandomLength
// random characters + ".part"; the target's part is cut so that the whole
// stays a legal name. The mark tells this program's files from those of
// other programs that name theirs ".NAME.RANDOM.part" too: only ours are
// ever removed.
constexpr size_t kRandomLength = 10;
constexpr std::string_view kMark = ".kestavon-";
constexpr std::string_view kPartSuffix = ".part";
constexpr size_t kNameMax = NAME_MAX;
constexpr size_t kAddedLength = 1 + kMark.size() + kRandomLength + kPartSuffix.size();
constexpr char kRandomDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

long SystemWrite(int fd, const void* data, size_t size) { return ::write(fd, data, size); }

// A name beside the target that nobody uses: hidden, and unlikely to meet
// another run's.
std::string TemporaryName(const std::string& finalName) {
  static std::mt19937_64 random{std::random_device{}() ^ static_cast<unsigned long long>(::getpid())};
  std::string name(1, '.');
  name.append(finalName, 0, kNameMax - kAddedLength);
  name += kMark;
  for (size_t i = 0; i < kRandomLength; ++i) name += kRandomDigits[random() % 36];
  name += kPartSuffix;
  return name;
}

bool IsTemporaryName(std::string_view name) {
  if (name.size() < kAddedLength + 1 || name.front() != '.' || !name.ends_with(kPartSuffix)) return false;
  const std::string_view random = name.substr(name.size() - kPartSuffix.size() - kRandomLength, kRandomLength);
  const std::string_view mark = name.substr(name.size() - kPartSuffix.size() - kRandomLength - kMark.size(), kMark.size());
  return mark == kMark && random.find_first_not_of(kRandomDigits) == std::string_view::npos;
}

// Removes what killed runs left in `folder`: our temporary files that have
// not changed for a minute and that no running writer holds (every writer
// keeps a lock on its file). Only regular files of this user with a single
// name are touched; anything else of whatever name stays.
void RemoveStaleTemporaries(int folder) {
  Descriptor listing(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listing.ok()) return;
  DIR* dir = ::fdopendir(listing.get());
  if (dir == nullptr) return;
  listing.Release();
  const time_t now = ::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (!IsTemporaryName(name)) continue;
    struct stat st {};
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid() || st.st_nlink != 1 || st.st_mtime > now - kStaleAfterSeconds) {
      continue;
    }
    const Descriptor file(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat held {};
    if (!file.ok() || ::fstat(file.get(), &held) != 0 || held.st_ino != st.st_ino || held.st_dev != st.st_dev ||
        ::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
      continue;
    }
    ::unlinkat(folder, name, 0);
  }
  ::closedir(dir);
}

void SyncFolder(int folder) {
  const Descriptor fd(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.ok()) ::fsync(fd.get());  // some file systems cannot sync folders; the rename stands anyway
}

}  // namespace

std::string NotWrittenText(const std::string& path, const std::error_code& error) {
  std::string text = path + std::string(kNotWrittenSuffix);
  if (error) text += ": " + error.message();
  return text;
}

std::string OutputResult::StatusText() const {
  switch (outcome) {
    case OutputOutcome::NoInputFile: return std::string(kNoInputFileText);
    case OutputOutcome::Written: return path + std::string(kWrittenSuffix);
    case OutputOutcome::NotWritten: return NotWrittenText(path, error);
    case OutputOutcome::IsInputFile: return path + std::string(kIsInputSuffix);
  }
  return {};
}

OutputFile::OutputFile(const std::string& target, WriteCall write)
    : write_(write ? std::move(write) : WriteCall(SystemWrite)) {
  Open(target);
}

OutputFile::OutputFile(int fd, WriteCall write)
    : write_(write ? std::move(write) : WriteCall(SystemWrite)), fd_(fd), ownsFd_(false), direct_(true) {}

OutputFile::~OutputFile() {
  if (!committed_) Discard();
}

void OutputFile::Fail(int errnoValue) {
  if (!error_) error_ = std::error_code(errnoValue, std::generic_category());
}

// Finds the file a target names: a symbolic link's end point, so the link
// stays; a link that points into a folder that does not exist is replaced by
// the file itself.
std::error_code OutputFile::FindFinalFile(const std::string& target) {
  // "a.kss/" names a folder: the kernel would never write a file by that
  // name, and taking its last component would replace a.kss.
  if (const std::error_code error = FolderOnlyName(AT_FDCWD, target)) return error;
  folder_ = OpenFolder(FolderPart(target));
  if (!folder_.ok()) return {errno, std::generic_category()};
  finalName_ = LastComponent(target);
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::fstatat(folder_.get(), finalName_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) {
      return {};
    }
    if (links == kMaxLinks) return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    std::string link(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(folder_.get(), finalName_.c_str(), link.data(), link.size());
    // A link that leads nowhere the kernel could create a file fails as
    // opening it would; the link itself is never replaced.
    if (length < 0) return {errno, std::generic_category()};
    if (length == 0 || static_cast<size_t>(length) >= link.size()) {
      return std::make_error_code(std::errc::filename_too_long);
    }
    link.resize(static_cast<size_t>(length));
    if (const std::error_code error = FolderOnlyName(folder_.get(), link)) return error;
    Descriptor next(::openat(folder_.get(), FolderPart(link).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!next.ok()) return {errno, std::generic_category()};
    folder_ = std::move(next);
    finalName_ = LastComponent(link);
  }
}

void OutputFile::Open(const std::string& target) {
  if (target.empty()) return Fail(ENOENT);
  if (const std::error_code error = FindFinalFile(target)) {
    if (!error_) error_ = error;
    return;
  }
  const int folder = folder_.get();
  const char* name = finalName_.c_str();

  struct stat st {};
  const bool exists = ::fstatat(folder, name, &st, 0) == 0;
  // A name that cannot be made (too long, a file where a folder should be)
  // fails now, before anything is written for it.
  if (!exists && errno != ENOENT) return Fail(errno);
  if (exists && !S_ISREG(st.st_mode)) {
    // Nothing to keep: write in place. Opened without blocking, so a FIFO
    // without a reader fails instead of hanging.
    direct_ = true;
    fd_ = ::openat(folder, name, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) return Fail(errno);
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    return;
  }
  if (exists) {
    keepMode_ = true;
    keptMode_ = st.st_mode & 0777;
  }
  RemoveStaleTemporaries(folder);

#ifdef O_TMPFILE
  // Unnamed until Commit links it in through /proc: a process killed
  // meanwhile leaves nothing behind. Only a file system without unnamed
  // files gets a named one; any other failure (no permission) is the answer.
  if (::access("/proc/self/fd", X_OK) == 0) {
    fd_ = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      unnamed_ = true;
      return HoldFile();
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return Fail(errno);
  }
#endif
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string temporary = TemporaryName(finalName_);
    fd_ = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      namedTemp_ = std::move(temporary);
      return HoldFile();
    }
    if (errno != EEXIST) return Fail(errno);
  }
  Fail(EEXIST);
}

// The lock tells a later run that this temporary file is still being
// written, however long it stays unchanged (a live run between passes).
void OutputFile::HoldFile() { ::flock(fd_, LOCK_EX | LOCK_NB); }

bool OutputFile::WriteAll(std::string_view bytes) {
  size_t done = 0;
  while (!error_ && done < bytes.size()) {
    const long n = write_(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    } else if (n == 0) {
      Fail(EIO);  // a write that makes no progress would loop for good
    } else {
      done += static_cast<size_t>(n);
    }
  }
  return !error_;
}

bool OutputFile::Flush() {
  const bool ok = WriteAll(buffer_);
  buffer_.clear();
  return ok;
}

bool OutputFile::Write(std::string_view bytes) {
  if (error_ || fd_ < 0) return false;
  if (buffer_.size() + bytes.size() > kBufferSize && !Flush()) return false;
  if (bytes.size() >= kBufferSize) return WriteAll(bytes);
  buffer_.append(bytes);
  return true;
}

bool OutputFile::Drain() {
  if (error_ || fd_ < 0) return false;
  return Flush();
}

std::error_code OutputFile::Commit() {
  if (committed_) return error_;
  if (fd_ < 0 && !error_) Fail(EBADF);
  if (!error_) Flush();
  if (direct_) {
    committed_ = true;
    if (ownsFd_ && fd_ >= 0 && ::close(fd_) != 0 && !error_) Fail(errno);
    fd_ = -1;
    return error_;
  }
  if (!error_ && keepMode_ && ::fchmod(fd_, keptMode_) != 0) Fail(errno);
  if (!error_ && ::fsync(fd_) != 0) Fail(errno);
  if (!error_ && unnamed_) {
    // Linked under a hidden name first: a link cannot replace a file, a
    // rename can, in one step.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0; attempt < kNameAttempts && namedTemp_.empty(); ++attempt) {
      std::string name = TemporaryName(finalName_);
      if (::linkat(AT_FDCWD, self.c_str(), folder_.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        namedTemp_ = std::move(name);
      } else if (errno != EEXIST) {
        Fail(errno);
        break;
      }
    }
    if (!error_ && namedTemp_.empty()) Fail(EEXIST);
  }
  if (fd_ >= 0 && ::close(fd_) != 0 && !error_) Fail(errno);
  fd_ = -1;
  if (!error_ && ::renameat(folder_.get(), namedTemp_.c_str(), folder_.get(), finalName_.c_str()) != 0) Fail(errno);
  if (error_) {
    Discard();
    committed_ = true;
    return error_;
  }
  namedTemp_.clear();
  committed_ = true;
  SyncFolder(folder_.get());
  return error_;
}

void OutputFile::Discard() {
  if (fd_ >= 0 && ownsFd_) ::close(fd_);
  fd_ = -1;
  if (!namedTemp_.empty()) ::unlinkat(folder_.get(), namedTemp_.c_str(), 0);
  namedTemp_.clear();
}

OutputFileBuf::int_type OutputFileBuf::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char byte = traits_type::to_char_type(c);
  return file_.Write(std::string_view(&byte, 1)) ? c : traits_type::eof();
}

std::streamsize OutputFileBuf::xsputn(const char* data, std::streamsize size) {
  return file_.Write(std::string_view(data, static_cast<size_t>(size))) ? size : 0;
}

bool IsAnyInput(const std::string& output, const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs) {
    if (SameFile(output, input)) return true;
  }
  return false;
}

OutputResult WriteOutputFile(const std::string& target, const std::vector<std::string>& inputs,
                             const std::function<void(OutputFile&)>& fill, WriteCall write) {
  OutputResult result{OutputOutcome::NotWritten, target, {}};
  if (IsAnyInput(target, inputs)) {
    result.outcome = OutputOutcome::IsInputFile;
    return result;
  }
  OutputFile file(target, std::move(write));
  if (!file.error()) fill(file);
  result.error = file.Commit();
  if (!result.error) result.outcome = OutputOutcome::Written;
  return result;
}

void WriteLinesCrlf(OutputFile& file, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (!file.Write(line) || !file.Write("\r\n")) return;
  }
}

OutputResult WriteNextToInput(const std::string& currentFile, const std::vector<std::string>& inputs,
                              std::string_view extension,
                              const std::function<std::vector<std::string>()>& makeLines) {
  if (currentFile.empty()) return {OutputOutcome::NoInputFile, {}, {}};
  const std::string path = OutputPathFor(currentFile, extension);
  if (SameFile(path, currentFile)) return {OutputOutcome::IsInputFile, path, {}};
  return WriteOutputFile(path, inputs, [&makeLines](OutputFile& file) { WriteLinesCrlf(file, makeLines()); });
}

}  // namespace kestavon
