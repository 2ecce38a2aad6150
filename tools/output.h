// Writing a set of databases into its folder as a whole, or not at all.
//
//   jovbuild::OutputLock lock(dir, base);   // before any input is read
//   jovbuild::StagedFiles staged(dir);
//   staged.Add("callc.dat", bytes) ...;     // temporary files beside the finals
//   staged.Commit();                         // renamed into place together
//
// The lock stops a second import into the same folder and base, shows up
// front that the folder can be written, and removes what a killed run left
// there. Temporary files go on any failure and on SIGINT, SIGTERM and SIGHUP;
// a rename that fails part-way puts back the files it had replaced.
#ifndef JOV_TOOLS_OUTPUT_H
#define JOV_TOOLS_OUTPUT_H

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

// Files written under temporary names (.NAME.new.XXXXXX) in the output folder
// and renamed into place together; the destructor removes what was not.
class StagedFiles {
 public:
  explicit StagedFiles(std::string dir);
  ~StagedFiles();
  StagedFiles(const StagedFiles &) = delete;
  StagedFiles &operator=(const StagedFiles &) = delete;

  // Writes NAME's bytes to a temporary file of its own, synced to the disc.
  void Add(const std::string &name, const std::string &bytes);

  // Renames every file into place, in the order added. The files there before
  // are kept under a second name (.NAME.old) until the last rename has
  // succeeded; a rename that fails puts them back and fails. No signal stops
  // the renames half-way.
  void Commit();

 private:
  struct File {
    std::string temporary, final, kept;
    int slot;                // the temporary file's, for the signal handler
    bool hasKept = false;    // the file there before is linked at `kept`
    bool moveAside = false;  // the folder makes no links: it is renamed there
    bool renamed = false;
  };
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
