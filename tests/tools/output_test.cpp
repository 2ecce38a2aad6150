// A build replaced as a whole or not at all, with faults injected through the
// builder's step hook: a kill between two renames, a rename that fails
// part-way, a signal while the files are written or renamed; and, with the
// commands, two imports into one folder and base, and the leftovers of a
// killed run.
#include "output.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dbbuild.h"
#include "workspace.h"

namespace {

using tooltest::Quote;
using tooltest::ReadFile;
namespace fs = std::filesystem;

const char *const kKindLetters = "cnsz";

// A folder of its own under the fixture folder, short enough that the
// engine opens its databases as "NAME/BASEk"; emptied.
std::string Folder(const std::string &name) {
  std::string folder = fixture::Folder() + "/" + name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// Every file of a folder, hidden ones too, with its bytes.
std::map<std::string, std::string> Snapshot(const std::string &dir) {
  std::map<std::string, std::string> files;
  for (const auto &entry : fs::directory_iterator(dir))
    files[entry.path().filename().string()] = ReadFile(entry.path().string());
  return files;
}

// jovgen's records, as a file's text.
using Lines = std::string;
Lines Records(const std::string &args) {
  const std::string path = fixture::Folder() + "/records.txt";
  const tooltest::Outcome made =
      tooltest::Workspace("records").Program(JOVGEN_PATH, args + " >" + Quote(path));
  EXPECT_EQ(made.status, 0) << made.err;
  return ReadFile(path);
}

// The records, checked as jovmkdb checks them, built into dir (the build
// takes its store of lines).
void Build(const std::string &dir, const Lines &lines, const std::string &kinds = kKindLetters) {
  jovbuild::BuildOptions options;
  options.dir = dir;
  options.base = "cb";
  options.kinds = kinds;
  options.blockSize = 512;
  jovbuild::LineStore store;
  long number = 0;
  for (const std::string &raw : tooltest::Lines(lines))
    jovbuild::ParseLine("records", raw, ++number, &store);
  jovbuild::WriteDatabases(options, store, "records");
}

// The step hook's fault: at the `at`-th step of `step` (from 0), raise
// `signal` (0: fail with EBUSY, as a rename onto a mount point does).
struct Fault {
  jovbuild::Step step;
  int at;
  int signal;
};
Fault fault;
std::atomic<int> steps[2];  // the kinds' files are written in threads of their own

int InjectFault(jovbuild::Step step, const std::string &) {
  if (step != fault.step || steps[(int)step]++ != fault.at) return 0;
  if (fault.signal == 0) return EBUSY;
  raise(fault.signal);
  return 0;
}

void Arm(Fault f) {
  fault = f;
  steps[0] = steps[1] = 0;
  jovbuild::SetStepHook(InjectFault);
}

// Runs an import of `lines` into dir in a child process, as jovmkdb does
// (the lock, then the build), with the fault armed; its wait status.
int ImportInChild(const std::string &dir, const Lines &lines, Fault f) {
  pid_t pid = fork();
  if (pid == 0) {
    Arm(f);
    try {
      jovbuild::OutputLock lock(dir, "cb");
      Build(dir, lines);
    } catch (const jovbuild::Failure &) {
      _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

class Output : public testing::Test {
 protected:
  void SetUp() override {
    oldLines = Records("-n 300 -s 11 -x 5");
    newLines = Records("-n 320 -s 12 -x 5");
    Build(Folder("new"), newLines);
    newFiles = Snapshot(fixture::Folder() + "/new");
  }
  void TearDown() override { jovbuild::SetStepHook(nullptr); }

  Lines oldLines, newLines;
  std::map<std::string, std::string> newFiles;
};

// The old index written by another builder: a title where the stamp goes.
void TakeOutStamps(const std::string &dir) {
  for (char kind : std::string(kKindLetters)) {
    std::string path = dir + "/cb" + kind + ".idx";
    std::string idx = ReadFile(path);
    idx.replace(0, 16, std::string("old callbook ") + kind + std::string(2, '\0'));
    fixture::WriteFile(path, idx);
  }
}

// Killed before each rename in turn: every pair is either of one build and
// opens, or mixed and refused; the next import removes what the killed one
// left and puts the new build in place, file for file.
TEST_F(Output, AKillBetweenRenamesNeverLeavesAMixedPairThatOpens) {
  for (bool stampedBefore : {true, false}) {
    int mixedSeen = 0;
    for (int at = 0; at < 8; ++at) {
      SCOPED_TRACE(std::string(stampedBefore ? "stamped" : "unstamped") +
                   " databases before; killed before rename " + std::to_string(at));
      std::string dir = Folder("kill");
      Build(dir, oldLines);
      if (!stampedBefore) TakeOutStamps(dir);
      const auto oldFiles = Snapshot(dir);

      int status = ImportInChild(dir, newLines, {jovbuild::Step::kRename, at, SIGKILL});
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
      for (char kind : std::string(kKindLetters)) {
        std::string name = std::string("cb") + kind;
        auto build = [&](const std::string &file) {
          std::string bytes = ReadFile(dir + "/" + file);
          return bytes == newFiles[file] ? 'N' : bytes == oldFiles.at(file) ? 'O' : '?';
        };
        char idx = build(name + ".idx"), dat = build(name + ".dat");
        ASSERT_NE(idx, '?');
        ASSERT_NE(dat, '?');
        mixedSeen += idx != dat;
        JOV db(("kill/" + name).c_str());
        EXPECT_EQ(db.getJOVvalid(), idx == dat ? 1 : 0)
            << kind << ": index " << idx << ", data " << dat;
      }
      ASSERT_EQ(ImportInChild(dir, newLines, {jovbuild::Step::kRename, -1, 0}), 0);
      EXPECT_EQ(Snapshot(dir), newFiles);
    }
    EXPECT_EQ(mixedSeen, 4);  // a kill between a kind's index and its data
  }
}

// A rename that fails part-way puts back every file it had replaced and
// removes those that were new (here the state and ZIP databases, which the
// folder did not hold): the folder is as it was, byte for byte.
TEST_F(Output, ARenameThatFailsPartWayPutsBackWhatItReplaced) {
  for (int at = 0; at < 8; ++at) {
    SCOPED_TRACE("rename " + std::to_string(at) + " fails");
    std::string dir = Folder("fail");
    Build(dir, oldLines, "cn");
    const auto before = Snapshot(dir);
    Arm({jovbuild::Step::kRename, at, 0});
    try {
      Build(dir, newLines);
      ADD_FAILURE() << "the build succeeded";
    } catch (const jovbuild::Failure &failure) {
      EXPECT_NE(failure.message.find("cannot rename"), std::string::npos) << failure.message;
      EXPECT_NE(failure.message.find(std::strerror(EBUSY)), std::string::npos) << failure.message;
      EXPECT_NE(failure.message.find("the files there before are back in place"), std::string::npos)
          << failure.message;
    }
    jovbuild::SetStepHook(nullptr);
    EXPECT_EQ(Snapshot(dir), before);
  }
}

// SIGINT and SIGTERM while the files are written remove every temporary file
// and the lock and end the process by that signal; one that comes during the
// renames waits until they are all done.
TEST_F(Output, ASignalLeavesNoTemporaryFileAndNoHalfReplacedBuild) {
  struct Case {
    const char *what;
    Fault fault;
    bool replaced;
  };
  for (const Case &c :
       {Case{"SIGTERM before the fourth file", {jovbuild::Step::kWrite, 3, SIGTERM}, false},
        Case{"SIGINT before the last file", {jovbuild::Step::kWrite, 7, SIGINT}, false},
        Case{"SIGTERM before the third rename", {jovbuild::Step::kRename, 2, SIGTERM}, true},
        Case{"SIGHUP before the last rename", {jovbuild::Step::kRename, 7, SIGHUP}, true}}) {
    SCOPED_TRACE(c.what);
    std::string dir = Folder("signal");
    Build(dir, oldLines);
    const auto before = Snapshot(dir);
    int status = ImportInChild(dir, newLines, c.fault);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.fault.signal) << status;
    EXPECT_EQ(Snapshot(dir), c.replaced ? newFiles : before);
  }
}

// A second import into the same folder and base stops at once with a clear
// message while the first holds the lock; another base in the folder, and
// the same base once the lock is released, build as usual.
TEST_F(Output, ASecondImportIntoTheSameFolderAndBaseStops) {
  tooltest::Workspace ws;
  std::string records = ws.Generate("records.txt", "-n 50 -s 3");
  std::string dir = ws.Out();
  auto jovmkdb = [&](const std::string &base) {
    return ws.Jovmkdb(Quote(records) + " " + Quote(dir) + " " + base);
  };
  {
    jovbuild::OutputLock held(dir, "cb");
    try {
      jovbuild::OutputLock second(dir, "cb");
      ADD_FAILURE() << "a second lock of the same folder and base";
    } catch (const jovbuild::Failure &failure) {
      EXPECT_NE(failure.message.find("another import into this folder and base is running"),
                std::string::npos)
          << failure.message;
    }
    tooltest::Outcome second = jovmkdb("cb");
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find(dir + "/cb: another import into this folder and base is running"),
              std::string::npos)
        << second.err;
    EXPECT_FALSE(fs::exists(dir + "/cbc.dat"));
    EXPECT_EQ(jovmkdb("other").status, 0);
  }
  EXPECT_EQ(jovmkdb("cb").status, 0) << jovmkdb("cb").err;
  EXPECT_FALSE(fs::exists(dir + "/.cb.lock"));
  EXPECT_FALSE(fs::exists(dir + "/.other.lock"));
}

// What a killed run into the folder and base left (its temporary files, the
// files it kept during its renames, its lock file) goes with the next run
// into them; nothing else of the folder does.
TEST_F(Output, TheNextRunRemovesTheLeftoversOfAKilledOne) {
  tooltest::Workspace ws;
  std::string records = ws.Generate("records.txt", "-n 50 -s 3");
  std::string dir = ws.Out();
  const std::vector<std::string> leftovers = {
      ".cbc.dat.new.AbC123",  ".cbz.idx.new.x9Y8z7", ".cbn.idx.old", ".cbs.dat.old", ".cb.lock",
      ".cb.calls.new.Zz0Zz0", ".cb.calls.old"};
  const std::vector<std::string> others = {".cbc.dat.backup",      ".xc.dat.new.AbC123",
                                           ".cbcc.dat.new.AbC123", ".cbc.dat.new.AbC1234",
                                           "cbc.dat.new.AbC123",   "notes.txt"};
  for (const auto &name : leftovers) fixture::WriteFile(dir + "/" + name, "left " + name);
  for (const auto &name : others) fixture::WriteFile(dir + "/" + name, "kept " + name);
  tooltest::Outcome outcome = ws.Jovmkdb(Quote(records) + " " + Quote(dir) + " cb");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  auto after = Snapshot(dir);
  for (const auto &name : leftovers) EXPECT_EQ(after.count(name), 0u) << name;
  for (const auto &name : others) EXPECT_EQ(after[name], "kept " + name) << name;
  EXPECT_EQ(after.size(), others.size() + 8 + 1);  // the four pairs and the call list
}

}  // namespace
