// The plain reading of a call list that the tests hold the searches to: every
// call looked at in order, each question answered from its definition.
#ifndef JOV_TESTS_CALLS_ORACLE_H
#define JOV_TESTS_CALLS_ORACLE_H

#include <algorithm>
#include <string>
#include <vector>

namespace oracle {

// The calls as a list gives them: upper-cased, in byte order, each once.
inline std::vector<std::string> Normal(std::vector<std::string> calls) {
  for (std::string &call : calls)
    for (char &c : call) c = (char)(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  calls.erase(std::remove(calls.begin(), calls.end(), std::string()), calls.end());
  std::sort(calls.begin(), calls.end());
  calls.erase(std::unique(calls.begin(), calls.end()), calls.end());
  return calls;
}

// Whole-text match by dynamic programming over (text prefix, pattern prefix).
inline bool Matches(const std::string &text, const std::string &pattern) {
  std::vector<std::vector<bool>> m(text.size() + 1, std::vector<bool>(pattern.size() + 1));
  m[0][0] = true;
  for (size_t p = 1; p <= pattern.size(); ++p) m[0][p] = m[0][p - 1] && pattern[p - 1] == '*';
  for (size_t t = 1; t <= text.size(); ++t)
    for (size_t p = 1; p <= pattern.size(); ++p) {
      char c = pattern[p - 1];
      m[t][p] = c == '*' ? m[t][p - 1] || m[t - 1][p]
                         : m[t - 1][p - 1] && (c == '?' || c == text[t - 1]);
    }
  return m[text.size()][pattern.size()];
}

// Edits (change, insertion, deletion, swap of neighbours) from a to b, with
// no character edited twice.
inline size_t Distance(const std::string &a, const std::string &b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                          d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

template <typename Keep>
std::vector<std::string> Filter(const std::vector<std::string> &calls, size_t limit, Keep keep) {
  std::vector<std::string> out;
  for (const std::string &call : calls) {
    if (limit && out.size() == limit) break;
    if (keep(call)) out.push_back(call);
  }
  return out;
}

inline std::vector<std::string> Partial(const std::vector<std::string> &calls,
                                        const std::string &fragment, size_t limit = 0) {
  return Filter(calls, limit,
                [&](const std::string &c) { return c.find(fragment) != std::string::npos; });
}

inline std::vector<std::string> Match(const std::vector<std::string> &calls,
                                      const std::string &pattern, size_t limit = 0) {
  return Filter(calls, limit, [&](const std::string &c) { return Matches(c, pattern); });
}

inline std::vector<std::string> Near(const std::vector<std::string> &calls,
                                     const std::string &call, size_t limit = 0) {
  return Filter(calls, limit, [&](const std::string &c) { return Distance(c, call) == 1; });
}

}  // namespace oracle

#endif  // JOV_TESTS_CALLS_ORACLE_H
