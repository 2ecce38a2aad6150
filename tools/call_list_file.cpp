// The call list of a callbook, from the builder's lines.
#include "call_list_file.h"

#include "call_list_writer.h"

namespace jovbuild {

std::string CallListFile(const std::string &source, const std::vector<Line> &lines) {
  std::vector<std::string> calls;
  calls.reserve(lines.size());
  for (const Line &line : lines) {
    if (line.crossRef) continue;
    size_t first = line.call.find_first_not_of(' ');
    size_t last = line.call.find_last_not_of(' ');
    if (first != std::string::npos) calls.push_back(line.call.substr(first, last - first + 1));
  }
  std::string image, error;
  if (!jovcalls::BuildCallList(std::move(calls), &image, &error)) Fail(source + ": " + error);
  return image;
}

}  // namespace jovbuild
