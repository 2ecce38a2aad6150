// The call-list writer: the bytes of a call-list file (call_list_format.h)
// from any number of calls, in any order and letter case. The database
// builder writes them beside the callsign database; a MASTER.SCP-style file is
// read into the same form in memory.
#ifndef JOV_CALLS_CALL_LIST_WRITER_H
#define JOV_CALLS_CALL_LIST_WRITER_H

#include <string>
#include <vector>

namespace jovcalls {

// The file's bytes: the calls upper-cased, sorted in byte order, each once;
// empty calls left out. Fails (returns false with *error) only when the calls
// are too many for the file's 32-bit words.
bool BuildCallList(std::vector<std::string> calls, std::string *image, std::string *error);

}  // namespace jovcalls

#endif  // JOV_CALLS_CALL_LIST_WRITER_H
