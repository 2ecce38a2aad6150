// The failure every part of the builders throws: its message goes to
// standard error as it is, after the command's name.
#ifndef JOV_TOOLS_FAILURE_H
#define JOV_TOOLS_FAILURE_H

#include <string>

namespace jovbuild {

struct Failure {
  std::string message;
};

[[noreturn]] inline void Fail(const std::string &message) { throw Failure{message}; }

// "SOURCE: line N: WHAT", the form of every message about an input line.
inline std::string InputError(const std::string &source, long line, const std::string &what) {
  return source + ": line " + std::to_string(line) + ": " + what;
}

}  // namespace jovbuild

#endif  // JOV_TOOLS_FAILURE_H
