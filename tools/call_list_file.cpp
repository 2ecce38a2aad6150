// The call list of a callbook, from the builder's lines.
#include "call_list_file.h"

#include "call_list_writer.h"

namespace jovbuild {

std::vector<std::string> RecordCalls(const LineStore &lines) {
  std::vector<std::string> calls;
  calls.reserve(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines.CrossRef(i)) continue;
    const std::string call = lines.Call(i);
    size_t first = call.find_first_not_of(' ');
    size_t last = call.find_last_not_of(' ');
    if (first != std::string::npos) calls.push_back(call.substr(first, last - first + 1));
  }
  return calls;
}

std::string CallListFile(const std::string &source, std::vector<std::string> calls) {
  std::string image, error;
  if (!jovcalls::BuildCallList(std::move(calls), &image, &error)) Fail(source + ": " + error);
  return image;
}

}  // namespace jovbuild
