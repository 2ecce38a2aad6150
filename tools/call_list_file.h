// The call list the database builder writes beside the callsign database:
// the callsign of every record line (not the former calls of cross-reference
// lines), for the partial, pattern and near-miss searches.
#ifndef JOV_TOOLS_CALL_LIST_FILE_H
#define JOV_TOOLS_CALL_LIST_FILE_H

#include <string>
#include <vector>

#include "failure.h"

namespace jovbuild {

// The bytes of the call-list file of those calls; fails (Fail) only for a
// list too large.
std::string CallListFile(const std::string &source, std::vector<std::string> calls);

}  // namespace jovbuild

#endif  // JOV_TOOLS_CALL_LIST_FILE_H
