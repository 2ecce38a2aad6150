// The call list of a callbook, from the callsigns of its record lines.
#include "call_list_file.h"

#include "call_list_writer.h"

namespace jovbuild {

std::string CallListFile(const std::string &source, std::vector<std::string> calls) {
  std::string image, error;
  if (!jovcalls::BuildCallList(std::move(calls), &image, &error)) Fail(source + ": " + error);
  return image;
}

}  // namespace jovbuild
