// Writing a set of databases into its folder as a whole, or not at all.
//
//   jovbuild::OutputLock lock(dir, base);   // before any input is read
//   jovbuild::StagedFiles staged(dir);
//   size_t dat = staged.Reserve("callc.dat");
//   staged.Fill(dat, [&](jovbuild::Writer &out) { out.Append(...); });
//   staged.Commit();                         // renamed into place together
//
// The lock stops a second import into the same folder and base, shows up
// front that the folder can be written, and removes what a killed run left
// there. Temporary files go on any failure and on SIGINT, SIGTERM and SIGHUP;
// a rename that fails part-way puts back the files it had replaced.
#ifndef JOV_TOOLS_OUTPUT_H
#define JOV_TOOLS_OUTPUT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace jovbuild {

// The names of the files a build into `base` writes (BASEc.idx ... BASEz.dat, and
// the call list BASE.calls).
std::vector<std::string> DatabaseFileNames(const std::string &base);

// Held from before the first input is read until the files are in place: a
// file DIR/.BASE.lock with an exclusive lock on it, removed on release. Fails
// (a jovbuild::Failure) when the folder cannot be written or another import
// holds the lock. Removes the temporary and kept files of DatabaseFileNames
// that a run killed in that folder left. While held, SIGINT, SIGTERM and
// SIGHUP remove every temporary file and the lock before ending the process.
class OutputLock {
 public:
  OutputLock(const std::string &dir, const std::string &base);
  ~OutputLock();
  OutputLock(const OutputLock &) = delete;
  OutputLock &operator=(const OutputLock &) = delete;

 private:
  std::string path_;
  int fd_;
  int slot_;
};

// Buffered writing into one staged file; a failure is thrown naming it.
class Writer {
 public:
  Writer(int fd, const std::string &path);
  void Append(const char *bytes, size_t size);
  void Flush();

 private:
  int fd_;
  const std::string &path_;
  std::vector<char> buffer_;
  size_t held_ = 0;
  uint64_t written_ = 0;
};

// Files written under temporary names (.NAME.new.XXXXXX) in the output folder
// and renamed into place together; the destructor removes what was not.
class StagedFiles {
 public:
  explicit StagedFiles(std::string dir);
  ~StagedFiles();
  StagedFiles(const StagedFiles &) = delete;
  StagedFiles &operator=(const StagedFiles &) = delete;

  // A file to come, in the order of the renames; its number for Fill.
  size_t Reserve(const std::string &name);

  // Writes the reserved file's bytes through `fill` to a temporary file of
  // its own, synced to the disc. Files may be filled in several threads at
  // once, each file in one.
  template <class Fn>
  void Fill(size_t file, Fn &&fill) {
    int fd = Create(files_[file]);
    Writer writer(fd, files_[file].temporary);
    try {
      fill(writer);
      writer.Flush();
    } catch (...) {
      Close(fd, files_[file], false);
      throw;
    }
    Close(fd, files_[file], true);
  }

  // Renames every file into place, in the order reserved. The files there
  // before are kept under a second name (.NAME.old) until the last rename has
  // succeeded; a rename that fails puts them back and fails. No signal stops
  // the renames half-way.
  void Commit();

 private:
  struct File {
    std::string temporary, final, kept;
    int slot = -1;           // the temporary file's, for the signal handler
    bool hasKept = false;    // the file there before is linked at `kept`
    bool moveAside = false;  // the folder makes no links: it is renamed there
    bool renamed = false;
  };
  int Create(File &file);
  void Close(int fd, File &file, bool sync);
  void Forget(File &file);
  void RollBack(size_t renamed, std::string *message);
  std::string dir_;
  std::vector<File> files_;
};

// A seam for tests: called before each temporary file is written (kWrite) and
// before each rename into place (kRename) with the final path; a hook that
// returns an errno value makes that step fail with it.
enum class Step { kWrite, kRename };
using StepHook = int (*)(Step step, const std::string &final);
void SetStepHook(StepHook hook);

}  // namespace jovbuild

#endif  // JOV_TOOLS_OUTPUT_H
