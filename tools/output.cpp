// The output folder: its lock, the leftovers of killed runs, the temporary
// files, their renames into place and the roll-back of a failed one.
#include "output.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "call_list_format.h"
#include "failure.h"
#include "format.h"

namespace jovbuild {

namespace {

StepHook stepHook = nullptr;

int StepFault(Step step, const std::string &final) { return stepHook ? stepHook(step, final) : 0; }

// ---------------------------------------------------------------------------
// The files a signal removes. The handler may run in any thread at any
// moment, so each slot is claimed, filled and then marked live with atomic
// stores; the handler reads live slots only and calls nothing but unlink.

constexpr int kSlots = 64;
struct Slot {
  std::atomic<int> state{0};  // 0 free, 1 being filled or emptied, 2 live
  char path[PATH_MAX];
};
Slot slots[kSlots];

int Register(const std::string &path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int free = 0;
    if (!slots[i].state.compare_exchange_strong(free, 1)) continue;
    std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
    slots[i].state.store(2);
    return i;
  }
  return -1;
}

void Unregister(int slot) {
  if (slot >= 0) slots[slot].state.store(0);
}

const int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous[sizeof kCleanedSignals / sizeof *kCleanedSignals];
int handlersInstalled = 0;

// Files are made in several threads while the handler runs in one: it first
// stops new ones (`ending`), then waits for those being made (`creating`,
// each made with the cleaned signals held in its thread), so that every file
// there is in a slot when it removes them.
std::atomic<bool> ending{false};
std::atomic<int> creating{0};

extern "C" void RemoveAndEnd(int signal) {
  ending.store(true);
  while (creating.load() != 0) {
  }
  for (Slot &slot : slots)
    if (slot.state.load() == 2) unlink(slot.path);
  ::signal(signal, SIG_DFL);
  raise(signal);
}

void InstallHandlers() {
  if (handlersInstalled++ > 0) return;
  for (size_t i = 0; i < sizeof kCleanedSignals / sizeof *kCleanedSignals; ++i) {
    sigaction(kCleanedSignals[i], nullptr, &previous[i]);
    if (previous[i].sa_handler == SIG_IGN) continue;  // as under nohup: stays ignored
    struct sigaction action = {};
    action.sa_handler = RemoveAndEnd;
    sigemptyset(&action.sa_mask);
    sigaction(kCleanedSignals[i], &action, nullptr);
  }
}

void RestoreHandlers() {
  if (--handlersInstalled > 0) return;
  for (size_t i = 0; i < sizeof kCleanedSignals / sizeof *kCleanedSignals; ++i)
    sigaction(kCleanedSignals[i], &previous[i], nullptr);
}

// Holds back the cleaned signals for the life of the object.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kCleanedSignals) sigaddset(&set, signal);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

// ---------------------------------------------------------------------------

std::string TemporaryName(const std::string &dir, const std::string &name,
                          const std::string &suffix) {
  return dir + "/." + name + ".new." + suffix;
}

// Six letters and digits, as mkstemp would choose them.
std::string RandomSuffix() {
  static std::atomic<uint64_t> counter{0};
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t x = (uint64_t)now.tv_nsec ^ (uint64_t)now.tv_sec << 30 ^ (uint64_t)getpid() << 40 ^
               counter.fetch_add(0x9e3779b97f4a7c15u);
  std::string suffix;
  for (int i = 0; i < 6; ++i) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdu;
    suffix += kChars[x % 62];
  }
  return suffix;
}
std::string KeptName(const std::string &dir, const std::string &name) {
  return dir + "/." + name + ".old";
}

// Whether `entry` is a temporary or kept file of `name`.
bool IsLeftoverOf(const std::string &entry, const std::string &name) {
  const std::string stem = "." + name + ".";
  if (entry.compare(0, stem.size(), stem) != 0) return false;
  const std::string rest = entry.substr(stem.size());
  return rest == "old" || (rest.size() == 10 && rest.compare(0, 4, "new.") == 0);
}

void RemoveLeftovers(const std::string &dir, const std::string &base) {
  DIR *folder = opendir(dir.c_str());
  if (!folder) return;
  const std::vector<std::string> names = DatabaseFileNames(base);
  std::vector<std::string> found;
  while (dirent *entry = readdir(folder))
    for (const std::string &name : names)
      if (IsLeftoverOf(entry->d_name, name)) found.push_back(entry->d_name);
  closedir(folder);
  for (const std::string &entry : found) unlink((dir + "/" + entry).c_str());
}

bool SameFile(int fd, const std::string &path) {
  struct stat open, named;
  return fstat(fd, &open) == 0 && stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

bool WriteAll(int fd, const char *p, size_t left) {
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= (size_t)n;
  }
  return true;
}

void SyncFolder(const std::string &dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

std::vector<std::string> DatabaseFileNames(const std::string &base) {
  std::vector<std::string> names;
  for (char kind : std::string(jovformat::kKinds))
    for (const char *suffix : {".idx", ".dat"}) names.push_back(base + kind + suffix);
  names.push_back(base + jovcalls::kFileSuffix);
  return names;
}

void SetStepHook(StepHook hook) { stepHook = hook; }

// ---------------------------------------------------------------------------
// The lock. Its file is removed on release, while still locked: a run that
// opened it just before then finds, once it holds the lock, that the name no
// longer leads to its file, and opens the name again.

OutputLock::OutputLock(const std::string &dir, const std::string &base)
    : path_(dir + "/." + base + ".lock"), fd_(-1), slot_(-1) {
  const std::string what = dir + "/" + base;
  for (;;) {
    fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) Fail(what + ": cannot write into " + dir + ": " + std::strerror(errno));
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      int error = errno;
      close(fd_);
      if (error == EWOULDBLOCK)
        Fail(what + ": another import into this folder and base is running (it holds " + path_ +
             "); nothing written");
      Fail(what + ": cannot lock " + path_ + ": " + std::strerror(error));
    }
    if (SameFile(fd_, path_)) break;
    close(fd_);
  }
  InstallHandlers();
  slot_ = Register(path_);
  RemoveLeftovers(dir, base);
}

OutputLock::~OutputLock() {
  Unregister(slot_);
  RestoreHandlers();
  unlink(path_.c_str());
  close(fd_);
}

// ---------------------------------------------------------------------------
// The staged files.

Writer::Writer(int fd, const std::string &path) : fd_(fd), path_(path), buffer_(1 << 20) {}

void Writer::Append(const char *bytes, size_t size) {
  if (held_ + size > buffer_.size()) {
    Flush();
    if (size > buffer_.size()) {
      if (!WriteAll(fd_, bytes, size)) Fail(path_ + ": cannot write: " + std::strerror(errno));
      written_ += size;
      return;
    }
  }
  std::memcpy(buffer_.data() + held_, bytes, size);
  held_ += size;
}

// Each buffer written goes on to the disc at once, while the next is made:
// the sync before the renames then has little left to wait for.
void Writer::Flush() {
  if (held_ == 0) return;
  if (!WriteAll(fd_, buffer_.data(), held_))
    Fail(path_ + ": cannot write: " + std::strerror(errno));
  sync_file_range(fd_, (off_t)written_, (off_t)held_, SYNC_FILE_RANGE_WRITE);
  written_ += held_;
  held_ = 0;
}

StagedFiles::StagedFiles(std::string dir) : dir_(std::move(dir)) {}

StagedFiles::~StagedFiles() {
  for (File &file : files_) {
    if (file.slot >= 0 && !file.renamed) unlink(file.temporary.c_str());
    Forget(file);
  }
}

void StagedFiles::Forget(File &file) {
  Unregister(file.slot);
  file.slot = -1;
}

size_t StagedFiles::Reserve(const std::string &name) {
  File file;
  file.final = dir_ + "/" + name;
  file.kept = KeptName(dir_, name);
  file.temporary = TemporaryName(dir_, name, "");
  files_.push_back(file);
  return files_.size() - 1;
}

// The name is registered for the signal handler before the file is made
// under it, and a handler running in another thread waits until it is made:
// it never misses a file, whichever thread the signal comes to.
int StagedFiles::Create(File &file) {
  if (int fault = StepFault(Step::kWrite, file.final))
    Fail(file.final + ": cannot create a temporary file: " + std::strerror(fault));
  for (int attempt = 0;; ++attempt) {
    std::string name = TemporaryName(dir_, file.final.substr(dir_.size() + 1), RandomSuffix());
    int fd, slot, error;
    {
      SignalsHeld held;
      creating.fetch_add(1);
      if (ending.load()) {
        creating.fetch_sub(1);
        for (;;) pause();  // another thread is removing the files and ending the process
      }
      slot = Register(name);
      fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      error = errno;
      creating.fetch_sub(1);
    }
    if (fd >= 0) {
      file.temporary = name;
      file.slot = slot;
      return fd;
    }
    Unregister(slot);
    if (error != EEXIST || attempt >= 100)
      Fail(file.final + ": cannot create a temporary file: " + std::strerror(error));
  }
}

void StagedFiles::Close(int fd, File &file, bool sync) {
  if (sync && fsync(fd) != 0) {
    int error = errno;
    close(fd);
    Fail(file.temporary + ": cannot write: " + std::strerror(error));
  }
  if (close(fd) != 0 && sync) Fail(file.temporary + ": cannot write: " + std::strerror(errno));
}

void StagedFiles::Commit() {
  SignalsHeld held;
  for (File &file : files_) {
    unlink(file.kept.c_str());
    if (link(file.final.c_str(), file.kept.c_str()) == 0)
      file.hasKept = true;
    else if (errno != ENOENT)
      file.moveAside = true;
  }
  for (size_t i = 0; i < files_.size(); ++i) {
    File &file = files_[i];
    int error = 0;
    if (file.moveAside) {
      if (rename(file.final.c_str(), file.kept.c_str()) == 0)
        file.hasKept = true;
      else if (errno != ENOENT)
        error = errno;
    }
    if (!error) error = StepFault(Step::kRename, file.final);
    if (!error && rename(file.temporary.c_str(), file.final.c_str()) != 0) error = errno;
    if (error) {
      std::string message =
          file.final + ": cannot rename " + file.temporary + " into place: " + std::strerror(error);
      RollBack(i, &message);
      Fail(message);
    }
    file.renamed = true;
    Forget(file);
  }
  for (File &file : files_)
    if (file.hasKept) unlink(file.kept.c_str());
  SyncFolder(dir_);
}

// Puts back the files the first `renamed` renames replaced (and the one of
// the failed rename, when it was moved aside), removes the new ones that had
// no earlier file, and the links kept of the files not reached.
void StagedFiles::RollBack(size_t renamed, std::string *message) {
  bool complete = true;
  for (size_t j = 0; j < files_.size(); ++j) {
    File &file = files_[j];
    if (j <= renamed && file.hasKept && (j < renamed || file.moveAside)) {
      if (rename(file.kept.c_str(), file.final.c_str()) != 0) {
        *message += "; cannot put back " + file.final + " (kept as " + file.kept +
                    "): " + std::strerror(errno);
        complete = false;
      }
      continue;
    }
    if (j < renamed) unlink(file.final.c_str());
    if (file.hasKept) unlink(file.kept.c_str());
  }
  if (complete) *message += "; the files there before are back in place";
}

}  // namespace jovbuild
