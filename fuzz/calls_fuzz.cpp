// Fuzz target for the call-list reader (src/calls): an input is a choice of
// form, a query, and the bytes of a list.
//
//   byte 0   form: 0 the bytes are a call-list file as they stand; 1 they are
//            MASTER.SCP-style text; 2 they are text, written as a call-list
//            file, whose bytes are then altered where the input says
//   byte 1   n, then n bytes of a query put to all three searches
//   form 2:  a count, then that many (4-byte position, byte) alterations
//   the rest the list's bytes
//
// A list read from text is held to a plain reading of its calls: every search
// gives exactly the oracle's list. Any list, altered or not, answers only with
// call numbers below its size, ascending, each a call that meets the query;
// the reader works on an allocation of exactly the bytes, so AddressSanitizer
// catches any read past them.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "call_list.h"
#include "call_list_writer.h"
#include "fuzz_bytes.h"
#include "oracle.h"

namespace {

using jovcalls::CallList;
using jovcalls::Query;

std::string Joined(const std::vector<std::string> &calls) {
  std::string out;
  for (const std::string &call : calls) out += call + " ";
  return out;
}

void CheckAnswers(const CallList &list, const std::vector<uint32_t> &ids, Query kind,
                  const std::string &query, const std::vector<std::string> *calls) {
  std::vector<std::string> texts;
  for (size_t i = 0; i < ids.size(); ++i) {
    FUZZ_CHECK(ids[i] < list.Size(), query);
    FUZZ_CHECK(i == 0 || ids[i - 1] < ids[i], query);
    std::string call(list.Call(ids[i]));
    bool meets = kind == Query::kFragment ? call.find(query) != std::string::npos
                 : kind == Query::kPattern ? oracle::Matches(call, query)
                                           : oracle::Distance(call, query) == 1;
    FUZZ_CHECK(meets, query + " gave " + call);
    texts.push_back(call);
  }
  if (!calls) return;
  std::vector<std::string> expected = kind == Query::kFragment ? oracle::Partial(*calls, query)
                                      : kind == Query::kPattern ? oracle::Match(*calls, query)
                                                                : oracle::Near(*calls, query);
  FUZZ_CHECK(texts == expected, query + ": " + Joined(texts) + "| expected " + Joined(expected));
}

void Search(const CallList &list, const std::string &raw, const std::vector<std::string> *calls) {
  std::vector<std::string> queries = {raw, "W1A", "1A", "W", "/", "W1AW", "*A?", "K?1*"};
  for (const std::string &text : queries) {
    for (Query kind : {Query::kFragment, Query::kPattern, Query::kCall}) {
      std::string query;
      if (!jovcalls::CheckQuery(kind, text, &query).empty()) continue;
      std::vector<uint32_t> ids = kind == Query::kFragment ? list.Partial(query, 0)
                                  : kind == Query::kPattern ? list.Match(query, 0)
                                                            : list.Near(query, 0);
      CheckAnswers(list, ids, kind, query, calls);
      if (!ids.empty()) {
        std::vector<uint32_t> first = kind == Query::kFragment ? list.Partial(query, 1)
                                      : kind == Query::kPattern ? list.Match(query, 1)
                                                                : list.Near(query, 1);
        FUZZ_CHECK(first.size() == 1 && first[0] == ids[0], query + ": -limit 1");
      }
    }
  }
}

// The bytes in an allocation of their own size.
void SearchBytes(const std::string &bytes, const std::string &query,
                 const std::vector<std::string> *calls) {
  std::unique_ptr<unsigned char[]> exact(new unsigned char[bytes.size() + !bytes.size()]);
  std::memcpy(exact.get(), bytes.data(), bytes.size());
  std::string error;
  auto list = CallList::OverBytes(exact.get(), bytes.size(), "fuzz", &error);
  FUZZ_CHECK(list || !error.empty(), "a refusal says why");
  if (list) Search(*list, query, calls);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzbytes::Reader in(data, size);
  const int form = in.Below(3);
  const std::string query = in.Text(80);
  struct Alteration {
    uint32_t at;
    uint8_t value;
  };
  std::vector<Alteration> alterations;
  if (form == 2) {
    for (int n = in.Byte() % 16; n > 0; --n) {
      uint32_t at = (uint32_t)in.Int32();
      alterations.push_back({at, in.Byte()});
    }
  }
  std::string rest;
  while (!in.empty()) rest += (char)in.Byte();

  if (form == 0) {
    SearchBytes(rest, query, nullptr);
    return 0;
  }
  std::vector<std::string> calls;
  std::string error, image;
  if (!jovcalls::ParseCallLines(rest, "fuzz", &calls, &error)) {
    FUZZ_CHECK(!error.empty(), "a refused text says why");
    return 0;
  }
  const std::vector<std::string> expected = oracle::Normal(calls);
  FUZZ_CHECK(jovcalls::BuildCallList(calls, &image, &error), error);
  if (form == 1) {
    SearchBytes(image, query, &expected);
    return 0;
  }
  // Alterations land anywhere after the magic: most in the small text and
  // tables, some in the header's words.
  for (const Alteration &a : alterations) image[8 + a.at % (image.size() - 8)] = (char)a.value;
  SearchBytes(image, query, nullptr);
  return 0;
}
