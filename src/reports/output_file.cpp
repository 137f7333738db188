#include "reports/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>

#include "reports/output_paths.h"

namespace kestavon {
namespace {

constexpr size_t kBufferSize = 64 * 1024;
constexpr int kNameAttempts = 100;

long SystemWrite(int fd, const void* data, size_t size) { return ::write(fd, data, size); }

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name beside `finalPath` that nobody uses: hidden, and unlikely to meet
// another run's.
std::string TemporaryName(const std::string& finalPath) {
  static std::mt19937_64 random{std::random_device{}() ^ static_cast<unsigned long long>(::getpid())};
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string suffix;
  for (int i = 0; i < 10; ++i) suffix += kDigits[random() % 36];
  std::string folder = FolderOf(finalPath);
  if (folder.back() != '/') folder += '/';
  return folder + "." + NameOf(finalPath) + "." + suffix + ".part";
}

// The file a target names: a symbolic link's end point, so the link stays.
std::string ResolvedTarget(const std::string& target) {
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
  char resolved[PATH_MAX];
  if (::realpath(target.c_str(), resolved) != nullptr) return resolved;
  return target;  // a dangling link: replaced by the file itself
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // some file systems cannot sync folders; the rename stands anyway
  ::close(fd);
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

void OutputFile::Open(const std::string& target) {
  if (target.empty()) return Fail(ENOENT);
  finalPath_ = ResolvedTarget(target);

  struct stat st {};
  const bool exists = ::stat(finalPath_.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    // Nothing to keep: write in place. Opened without blocking, so a FIFO
    // without a reader fails instead of hanging.
    direct_ = true;
    fd_ = ::open(finalPath_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) return Fail(errno);
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    return;
  }
  if (exists) {
    keepMode_ = true;
    keptMode_ = st.st_mode & 0777;
  }

  const std::string folder = FolderOf(finalPath_);
#ifdef O_TMPFILE
  // Unnamed until Commit links it in through /proc: a process killed
  // meanwhile leaves nothing behind. Only a file system without unnamed
  // files gets a named one; any other failure (no such folder, no
  // permission) is the answer.
  if (::access("/proc/self/fd", X_OK) == 0) {
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      unnamed_ = true;
      return;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return Fail(errno);
  }
#endif
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = TemporaryName(finalPath_);
    fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      namedTemp_ = std::move(name);
      return;
    }
    if (errno != EEXIST) return Fail(errno);
  }
  Fail(EEXIST);
}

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
      std::string name = TemporaryName(finalPath_);
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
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
  if (!error_ && ::rename(namedTemp_.c_str(), finalPath_.c_str()) != 0) Fail(errno);
  if (error_) {
    Discard();
    committed_ = true;
    return error_;
  }
  namedTemp_.clear();
  committed_ = true;
  SyncFolder(FolderOf(finalPath_));
  return error_;
}

void OutputFile::Discard() {
  if (fd_ >= 0 && ownsFd_) ::close(fd_);
  fd_ = -1;
  if (!namedTemp_.empty()) ::unlink(namedTemp_.c_str());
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
    if (IsSameFile(output, input)) return true;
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
  if (IsSameFile(path, currentFile)) return {OutputOutcome::IsInputFile, path, {}};
  return WriteOutputFile(path, inputs, [&makeLines](OutputFile& file) { WriteLinesCrlf(file, makeLines()); });
}

}  // namespace kestavon
