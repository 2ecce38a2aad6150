// A workspace for running the tools as commands: a folder of its own per
// test under the mapped fixture folder, and what a command run there gives:
// its exit status, standard output and standard error.
#ifndef JOV_TESTS_TOOLS_WORKSPACE_H
#define JOV_TESTS_TOOLS_WORKSPACE_H

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "fixture.h"

namespace tooltest {

namespace fs = std::filesystem;

struct Outcome {
  int status;  // exit status, or -1 when the command did not exit normally
  std::string out, err;
};

inline std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string Quote(const std::string &word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

using fixture::Lines;

// A folder of its own for the running test, under the mapped fixture folder,
// named from `prefix` and the test, emptied.
inline std::string TestFolder(const std::string &prefix) {
  const auto *test = testing::UnitTest::GetInstance()->current_test_info();
  std::string folder =
      fixture::Folder() + "/" + prefix + "-" + test->test_suite_name() + "-" + test->name();
  fs::remove_all(folder);
  return folder;
}

// A test's own folder, named from `prefix`: input files go into in/,
// databases into out/, and what a command writes to its standard output and
// standard error into files of its own beside them.
class Workspace {
 public:
  explicit Workspace(const std::string &prefix = "tool") : root_(TestFolder(prefix)) {
    fs::create_directories(In());
    fs::create_directories(Out());
  }
  std::string In() const { return root_ + "/in"; }
  std::string Out() const { return root_ + "/out"; }
  std::string Path(const std::string &name) const { return root_ + "/" + name; }

  std::string WriteInput(const std::string &name, const std::string &bytes) const {
    std::string path = In() + "/" + name;
    fixture::WriteFile(path, bytes);
    return path;
  }

  // Runs a shell command line, its standard output and standard error caught
  // (where the line does not send them elsewhere itself).
  Outcome Run(const std::string &command) const {
    const std::string outPath = Path("stdout"), errPath = Path("stderr");
    int rc = std::system(("(" + command + ") >" + Quote(outPath) + " 2>" + Quote(errPath)).c_str());
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, ReadFile(outPath), ReadFile(errPath)};
  }
  // Runs the program at `path` with the arguments, each already quoted where it needs to be.
  Outcome Program(const std::string &path, const std::string &args) const {
    return Run(Quote(path) + " " + args);
  }
  Outcome Jovmkdb(const std::string &args) const { return Program(JOVMKDB_PATH, args); }

  // jovgen's output, written to in/NAME.
  std::string Generate(const std::string &name, const std::string &args) const {
    std::string path = In() + "/" + name;
    Outcome outcome = Program(JOVGEN_PATH, args + " >" + Quote(path));
    if (outcome.status != 0) ADD_FAILURE() << "jovgen " << args << ": " << outcome.err;
    return path;
  }

  // Every file of out/ with its bytes.
  std::map<std::string, std::string> OutFiles() const {
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::directory_iterator(Out()))
      files[entry.path().filename().string()] = ReadFile(entry.path().string());
    return files;
  }

  std::string OutFile(const std::string &name) const { return ReadFile(Out() + "/" + name); }

 private:
  std::string root_;
};

inline std::string Args(const std::string &options, const std::string &records, const Workspace &ws,
                        const std::string &base) {
  return options + (options.empty() ? "" : " ") + Quote(records) + " " + Quote(ws.Out()) + " " +
         base;
}

}  // namespace tooltest

#endif  // JOV_TESTS_TOOLS_WORKSPACE_H
