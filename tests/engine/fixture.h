// Builds database file pairs for the engine tests in the folders that
// tests/with-callbook shows at "/mnt/cdrom/callbk/" and "/cdrom/callbk/".
//
//   fixture::Dat({"W1AW  ,...", ...})        data file text, one line each
//   fixture::Header("8192", "3", "8")       a 48-byte header, fields as given
//   fixture::Write("mydbc", idx, dat)        writes mydbc.idx and mydbc.dat
//   fixture::Build("mydbc", lines, 64, 8, fixture::CallKey)
//                                            data and an index built from it
#ifndef JOV_TESTS_FIXTURE_H
#define JOV_TESTS_FIXTURE_H

#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "jovlib.h"

namespace fixture {

enum class Where { Mnt, Cdrom };

// The real folder behind one of the fixed directories.
inline std::string Folder(Where where = Where::Mnt) {
  const char *dir = std::getenv(where == Where::Mnt ? "JOV_FIXTURE_MNT" : "JOV_FIXTURE_CDROM");
  if (!dir) throw std::runtime_error("run the tests through tests/with-callbook");
  return dir;
}

// Whether "/cdrom/callbk/" is mapped in this run.
inline bool CdromMapped() {
  const char *mapped = std::getenv("JOV_CDROM_MAPPED");
  return mapped && std::string(mapped) == "1";
}

inline void WriteFile(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), (std::streamsize)bytes.size());
  if (!out) throw std::runtime_error("cannot write " + path);
}

inline void Remove(const std::string &name, Where where = Where::Mnt) {
  std::remove((Folder(where) + "/" + name + ".idx").c_str());
  std::remove((Folder(where) + "/" + name + ".dat").c_str());
}

// Each line followed by a newline.
inline std::string Dat(const std::vector<std::string> &lines) {
  std::string text;
  for (const auto &line : lines) text += line + "\n";
  return text;
}

// A 48-byte header: 16 bytes of title, then the three fields as given, each
// padded with NUL bytes to its width (8, 8 and 16 bytes).
inline std::string Header(const std::string &blockSize, const std::string &count,
                          const std::string &width) {
  auto field = [](std::string text, size_t size) {
    text.resize(size, '\0');
    return text;
  };
  return field("test callbook", 16) + field(blockSize, 8) + field(count, 8) + field(width, 16);
}

inline void Write(const std::string &name, const std::string &idx, const std::string &dat,
                  Where where = Where::Mnt) {
  WriteFile(Folder(where) + "/" + name + ".idx", idx);
  WriteFile(Folder(where) + "/" + name + ".dat", dat);
}

// The line at which a search of each block starts scanning: the first line of
// the file for block 0, for a later block the line after the first newline at
// or after the block's start. Trailing blocks in which no line starts that way
// get no entry: a key above every entry then searches the last block that has one.
inline std::vector<std::string> BlockStartLines(const std::string &dat, size_t blockSize) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < dat.size(); start += blockSize) {
    size_t begin = 0;
    if (start > 0) {
      size_t nl = dat.find('\n', start);
      begin = nl == std::string::npos ? dat.size() : nl + 1;
    }
    if (begin >= dat.size()) break;
    size_t end = dat.find('\n', begin);
    lines.push_back(dat.substr(begin, end - begin));
  }
  return lines;
}

// Index keys of a line, by kind: the callsign key of its first six bytes, the
// last name, a blank and the first name, the state followed by the city, the
// ZIP code.
inline std::vector<std::string> Fields(const std::string &line) {
  std::vector<std::string> fields;
  size_t pos = 0;
  for (;;) {
    size_t comma = line.find(',', pos);
    fields.push_back(
        line.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return fields;
}
inline std::string CallKey(const std::string &line) { return Composite(line.substr(0, 6).c_str()); }
inline std::string NameKey(const std::string &line) {
  auto f = Fields(line);
  return f.size() > 3 ? f[1] + " " + f[3] : "";
}
inline std::string StateKey(const std::string &line) {
  auto f = Fields(line);
  return f.size() > 10 ? f[10] + f[9] : "";
}
inline std::string ZipKey(const std::string &line) {
  auto f = Fields(line);
  return f.size() > 11 ? f[11] : "";
}

// An index for dat: one entry per block, the key of its start line cut or
// padded with NUL bytes to the entry width.
inline std::string Index(const std::string &dat, size_t blockSize, size_t width,
                         const std::function<std::string(const std::string &)> &key) {
  auto starts = BlockStartLines(dat, blockSize);
  std::string entries;
  for (const auto &line : starts) {
    std::string entry = key(line);
    entry.resize(width, '\0');
    entries += entry;
  }
  return Header(std::to_string(blockSize), std::to_string(starts.size()), std::to_string(width)) +
         entries;
}

// Writes the pair for the given lines, with an index built by Index().
inline std::string Build(const std::string &name, const std::vector<std::string> &lines,
                         size_t blockSize, size_t width,
                         const std::function<std::string(const std::string &)> &key,
                         Where where = Where::Mnt) {
  std::string dat = Dat(lines);
  Write(name, Index(dat, blockSize, width, key), dat, where);
  return dat;
}

// A record line of fifteen fields; fields not given are empty.
inline std::string Record(const std::vector<std::string> &fields) {
  std::string line;
  for (size_t i = 0; i < 15; ++i) {
    if (i) line += ",";
    if (i < fields.size()) line += fields[i];
  }
  return line;
}

}  // namespace fixture

#endif  // JOV_TESTS_FIXTURE_H
