// Engine-level costs, measured in one run so that their ratio holds on a busy
// machine: FindRecord for callsigns that the database holds, and a bare
// positioned read of one window (blockSize + 512 bytes) at the same offsets
// from the same data file, the floor that any lookup reading a window pays.
//
//   jov_engine_bench [benchmark flags] LABEL BASE RECORDS [LABEL BASE RECORDS...]
//
// BASE is a callsign database's base name under the fixed directories (run
// through tests/with-callbook); RECORDS is the record file it was built from,
// whose callsigns are the keys.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "jovlib.h"

namespace {

const size_t kKeys = 4096;
const unsigned kSeed = 20240607;

struct DataSet {
  std::string label;
  std::string base;
  std::vector<std::string> keys;  // callsigns that FindRecord finds
  std::vector<off_t> offsets;     // the window offset each key's search read
  std::string datPath;
  size_t windowSize = 0;
};

// The callsign of every record line (lines of 15 characters or more), as
// typed by a user: without the blanks that pad short callsigns.
std::vector<std::string> ReadCallsigns(const std::string &path) {
  std::ifstream in(path);
  std::vector<std::string> calls;
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() <= 14) continue;
    std::string call = line.substr(0, line.find(','));
    call.erase(call.find_last_not_of(' ') + 1);
    calls.push_back(call);
  }
  return calls;
}

// Draws the keys with a fixed seed, keeps those the database finds, and notes
// the offset of the window each one's search filled.
bool Prepare(DataSet &set, const std::string &records, std::string &error) {
  std::vector<std::string> calls = ReadCallsigns(records);
  if (calls.empty()) {
    error = "no record lines in " + records;
    return false;
  }
  std::mt19937 random(kSeed);
  std::shuffle(calls.begin(), calls.end(), random);
  calls.resize(std::min(calls.size(), kKeys));

  JOV db(set.base.c_str());
  if (!db.getJOVvalid()) {
    error = "cannot open the database " + set.base;
    return false;
  }
  for (const std::string &call : calls) {
    if (db.FindRecord(call.c_str()) != 1) continue;
    set.keys.push_back(call);
    set.offsets.push_back(db.blockOffset);
  }
  if (set.keys.size() < calls.size())
    std::fprintf(stderr, "%s: %zu of %zu callsigns not found\n", set.base.c_str(),
                 calls.size() - set.keys.size(), calls.size());
  if (set.keys.empty()) {
    error = "no callsign of " + records + " is found in " + set.base;
    return false;
  }
  set.datPath = std::string(JOVpath) + set.base + ".dat";
  set.windowSize = db.blockSize + JOV_WINDOW_TAIL;
  return true;
}

void FindRecordFound(benchmark::State &state, const DataSet *set) {
  JOV db(set->base.c_str());
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(db.FindRecord(set->keys[i].c_str()));
    if (++i == set->keys.size()) i = 0;
  }
}

void PositionedRead(benchmark::State &state, const DataSet *set) {
  int fd = open(set->datPath.c_str(), O_RDONLY);
  if (fd < 0) {
    state.SkipWithError(("cannot open " + set->datPath).c_str());
    return;
  }
  std::vector<char> window(set->windowSize);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pread(fd, window.data(), window.size(), set->offsets[i]));
    benchmark::ClobberMemory();
    if (++i == set->offsets.size()) i = 0;
  }
  close(fd);
}

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (argc < 4 || (argc - 1) % 3 != 0) {
    std::fprintf(stderr,
                 "usage: jov_engine_bench [benchmark flags] LABEL BASE RECORDS"
                 " [LABEL BASE RECORDS...]\n");
    return 2;
  }
  std::vector<std::unique_ptr<DataSet>> sets;
  for (int arg = 1; arg + 2 < argc; arg += 3) {
    auto set = std::make_unique<DataSet>();
    set->label = argv[arg];
    set->base = argv[arg + 1];
    std::string error;
    if (!Prepare(*set, argv[arg + 2], error)) {
      std::fprintf(stderr, "jov_engine_bench: %s\n", error.c_str());
      return 1;
    }
    benchmark::RegisterBenchmark(("FindRecord/" + set->label).c_str(), FindRecordFound, set.get());
    benchmark::RegisterBenchmark(("pread/" + set->label).c_str(), PositionedRead, set.get());
    sets.push_back(std::move(set));
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
