// Writing an output file so that it appears complete or not at all, and the
// status line that tells the user how it went. A file is never reported as
// written unless every byte reached the disk, and no output ever replaces an
// input file of the batch.
#pragma once

#include <cstddef>
#include <functional>
#include <streambuf>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "capture/long_path.h"

namespace kestavon {

enum class OutputOutcome {
  NoInputFile,   // no input file read yet: nothing to name the output after
  Written,       // the file is complete on disk
  NotWritten,    // creating, writing or replacing it failed; the earlier file stands
  IsInputFile,   // the output path is an input file: refused, nothing written
};

struct OutputResult {
  OutputOutcome outcome = OutputOutcome::NoInputFile;
  std::string path;      // the output path; empty for NoInputFile
  std::error_code error;  // why, for NotWritten

  bool ok() const { return outcome == OutputOutcome::Written; }
  // The status line: "no input file", path + " has been written", path +
  // " could not be written: " + the system's reason, or the refusal.
  std::string StatusText() const;
};

// Status texts shared by the report, the CSV file and the snapshot.
inline constexpr std::string_view kNoInputFileText = "no input file";
inline constexpr std::string_view kWrittenSuffix = " has been written";
inline constexpr std::string_view kNotWrittenSuffix = " could not be written";
inline constexpr std::string_view kIsInputSuffix = " is the input file and was not overwritten";

// path + " could not be written: " + why.
std::string NotWrittenText(const std::string& path, const std::error_code& error);

// The system's write(2): bytes written, or -1 with errno set. Tests put in
// one that fails part-way, as a full disk does.
using WriteCall = std::function<long(int fd, const void* data, size_t size)>;

// One output file. The bytes go to a new file in the target's folder that
// nobody else can see or open (an unnamed file where the file system has
// them, otherwise a hidden name created exclusively: "." + the target's name,
// cut to keep the whole within NAME_MAX, + ".kestavon-" + ten random
// letters or digits + ".part"); Commit flushes it to the disk and renames it over the
// target in one step. A reader, and a second run writing the same target at
// the same time, therefore only ever see the earlier file or a complete new
// one. Anything short of a successful Commit leaves the target as it was and
// no temporary file behind; a hidden file of that naming that a killed
// process left is removed by the next output into the same folder once it
// is a minute old and no writer holds it (each writer keeps a lock on its
// own). Files of other programs, whatever their names, are never touched.
//
// A target name that cannot be created (too long, below a file) fails at
// once, before anything is written for it. Names of any length work: the
// target's folder is opened once and everything else happens relative to it.
//
// A target that is a symbolic link replaces the file the link points to and
// keeps the link. A target that exists and is not a regular file (a device
// such as /dev/null, a FIFO) is written directly: there is nothing on disk to
// keep. A replaced file's permission bits carry over to the new one.
class OutputFile {
 public:
  explicit OutputFile(const std::string& target, WriteCall write = {});
  // An open descriptor such as standard output, written directly and left
  // open.
  explicit OutputFile(int fd, WriteCall write = {});
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Appends bytes (buffered). False once anything has failed; later calls
  // do nothing.
  bool Write(std::string_view bytes);
  // Writes out the buffer now, without flushing it to the disk, so that a
  // reader of standard output, a FIFO or the file sees every byte so far
  // (a live run, line by line). The file is still put in place only by
  // Commit. False once anything has failed.
  bool Drain();
  // Writes out the buffer, flushes the file to the disk and puts it in
  // place. Returns the first failure of the whole write, if any.
  std::error_code Commit();
  std::error_code error() const { return error_; }

 private:
  void Open(const std::string& target);
  std::error_code FindFinalFile(const std::string& target);
  void HoldFile();
  bool WriteAll(std::string_view bytes);
  bool Flush();
  void Fail(int errnoValue);
  void Discard();

  WriteCall write_;
  // Where the file ends up (a link's target): its folder, opened, and its
  // name there; every name is taken relative to that folder, so a folder
  // of any depth works.
  Descriptor folder_;
  std::string finalName_;
  std::string namedTemp_;  // the temporary file's name in folder_, when it has one
  int fd_ = -1;
  bool ownsFd_ = true;
  bool direct_ = false;     // no temporary file: written in place
  bool unnamed_ = false;    // an O_TMPFILE file, linked in only at Commit
  bool keepMode_ = false;
  unsigned keptMode_ = 0;
  bool committed_ = false;
  std::string buffer_;
  std::error_code error_;
};

// An unbuffered stream buffer over an OutputFile, so that stream writers
// (the JSON Lines export) write through it; OutputFile buffers.
class OutputFileBuf final : public std::streambuf {
 public:
  explicit OutputFileBuf(OutputFile& file) : file_(file) {}

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* data, std::streamsize size) override;

 private:
  OutputFile& file_;
};

// True when `output` names one of `inputs` (see SameFile).
bool IsAnyInput(const std::string& output, const std::vector<std::string>& inputs);

// Writes `target` through `fill`, unless it is one of `inputs`.
OutputResult WriteOutputFile(const std::string& target, const std::vector<std::string>& inputs,
                             const std::function<void(OutputFile&)>& fill, WriteCall write = {});

// Each line followed by CR LF, byte for byte.
void WriteLinesCrlf(OutputFile& file, const std::vector<std::string>& lines);

// The common frame of the text outputs: no input file, path from
// currentFile with `extension`, refusal when that is currentFile or any
// other input of the batch, then the lines from makeLines (called only when
// a file is to be written).
OutputResult WriteNextToInput(const std::string& currentFile, const std::vector<std::string>& inputs,
                              std::string_view extension,
                              const std::function<std::vector<std::string>()>& makeLines);

}  // namespace kestavon
