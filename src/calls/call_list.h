// A call list: every callsign of a callbook, or of a MASTER.SCP-style file,
// in byte order, with the searches a logger makes while a call is typed.
//
//   std::string error;
//   auto list = jovcalls::OpenSource("callbk", &error);  // or a file's path
//   std::string fragment;
//   if (list && jovcalls::CheckQuery(jovcalls::Query::kFragment, "1aw", &fragment).empty())
//     for (uint32_t id : list->Partial(fragment, 0)) use(list->Call(id));
//
// Searches give call numbers, ascending: the calls' byte order, each once.
// A list is never changed once open, so any number of threads may search it
// at once. A damaged file is refused at the open when its header does not
// fit its size; whatever else is wrong with it gives wrong answers at worst,
// never a read outside it.
#ifndef JOV_CALLS_CALL_LIST_H
#define JOV_CALLS_CALL_LIST_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "call_list_format.h"

namespace jovcalls {

// The longest fragment, pattern or callsign a search takes.
constexpr size_t kQueryMax = 64;

class CallList {
 public:
  // A call-list file, mapped; null with *error set when it cannot be read or
  // is not one.
  static std::unique_ptr<CallList> OpenFile(const std::string &path, std::string *error);
  // A call list over bytes in memory: its own copy (image) or bytes that
  // outlive it (borrowed). `name` is what an error message calls it.
  static std::unique_ptr<CallList> FromImage(std::string image, const std::string &name,
                                             std::string *error);
  static std::unique_ptr<CallList> OverBytes(const unsigned char *bytes, size_t size,
                                             const std::string &name, std::string *error);
  ~CallList();
  CallList(const CallList &) = delete;
  CallList &operator=(const CallList &) = delete;

  uint32_t Size() const { return count_; }
  // Call `id` (below Size()); empty where the file is damaged.
  std::string_view Call(uint32_t id) const;

  // The searches take a query that CheckQuery has passed and upper-cased. A
  // limit of 0 is none.
  std::vector<uint32_t> Partial(std::string_view fragment, size_t limit) const;
  std::vector<uint32_t> Match(std::string_view pattern, size_t limit) const;
  std::vector<uint32_t> Near(std::string_view call, size_t limit) const;

  // Call numbers in [lo, hi) that begin with prefix, as [first, last).
  std::pair<uint32_t, uint32_t> PrefixRange(std::string_view prefix, uint32_t lo,
                                            uint32_t hi) const;

  // The bytes of the postings of a trigram slot, for choosing the rarest.
  size_t PostingsBytes(uint32_t slot) const;
  class Postings;
  Postings PostingsOf(uint32_t slot) const;

 private:
  CallList() = default;
  bool Attach(const unsigned char *bytes, size_t size, const std::string &name,
              std::string *error);
  uint32_t LowerBound(std::string_view key, uint32_t lo, uint32_t hi) const;

  std::string image_;          // the bytes, when the list holds them itself
  void *mapping_ = nullptr;    // the bytes, when mapped
  size_t mappingSize_ = 0;
  const unsigned char *text_ = nullptr, *offsets_ = nullptr, *slots_ = nullptr,
                      *postings_ = nullptr;
  uint32_t count_ = 0, textSize_ = 0, postingsSize_ = 0;
};

// The call numbers of one trigram, in ascending order; ends early, never
// outside its bytes, where they are damaged.
class CallList::Postings {
 public:
  Postings(const unsigned char *begin, const unsigned char *end, uint32_t count)
      : p_(begin), end_(end), count_(count) {}
  bool Next(uint32_t *id);

 private:
  const unsigned char *p_, *end_;
  uint32_t count_;
  int64_t last_ = -1;
};

// Opens SOURCE: a MASTER.SCP-style file (or a call-list file) when SOURCE
// holds "/" or names an existing file, else the call list of the callbook
// whose base name it is, under "/mnt/cdrom/callbk/" or "/cdrom/callbk/".
std::unique_ptr<CallList> OpenSource(const std::string &source, std::string *error);

// Reads a MASTER.SCP-style text: one call a line, "#" comment lines, blank
// lines and surrounding blanks ignored, CRLF or LF, duplicates kept once.
// Fails on a line that is no callsign (letters, digits and "/", at most
// kQueryMax characters).
bool ParseCallLines(std::string_view text, const std::string &name,
                    std::vector<std::string> *calls, std::string *error);

enum class Query { kFragment, kPattern, kCall };

// Empty when text is a good query of its kind (and *upper then holds it upper-
// cased); else the message that says what is wrong.
std::string CheckQuery(Query kind, std::string_view text, std::string *upper);

// Text for a message: at most `longest` bytes of it, each byte outside
// printable ASCII shown as "?". Paths are shown whole.
std::string Shown(std::string_view text, size_t longest = 40);
std::string ShownPath(std::string_view path);

}  // namespace jovcalls

#endif  // JOV_CALLS_CALL_LIST_H
