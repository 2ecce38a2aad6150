// A workspace for running the tools as commands: a folder of its own per
// test under the mapped fixture folder, and the tools' exit status and
// standard error.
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
  std::string err;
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

// A test's own folder: input files go into in/, databases into out/.
class Workspace {
 public:
  Workspace() : root_(TestFolder("tool")) {
    fs::create_directories(In());
    fs::create_directories(Out());
  }
  std::string In() const { return root_ + "/in"; }
  std::string Out() const { return root_ + "/out"; }

  std::string WriteInput(const std::string &name, const std::string &bytes) const {
    std::string path = In() + "/" + name;
    fixture::WriteFile(path, bytes);
    return path;
  }

  // Runs a command line, standard error into a file of the workspace.
  Outcome Run(const std::string &command) const {
    std::string errPath = root_ + "/stderr";
    int rc = std::system((command + " 2>" + Quote(errPath)).c_str());
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, ReadFile(errPath)};
  }
  Outcome Jovmkdb(const std::string &args) const { return Run(Quote(JOVMKDB_PATH) + " " + args); }

  // jovgen's output, written to in/NAME.
  std::string Generate(const std::string &name, const std::string &args) const {
    std::string path = In() + "/" + name;
    Outcome outcome = Run(Quote(JOVGEN_PATH) + " " + args + " >" + Quote(path));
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
