// The ADIF filler and the country file, timed in one process (bench/adif.sh
// runs it under tests/with-callbook):
//
//   jov_adif_bench RECORDS DB CTY QSOS ROUNDS LOG_OUT
//
// makes a log of QSOS QSOs from the callbook's record lines RECORDS (calls of
// the callbook, some in portable forms, former calls, calls of other
// countries, unknown ones; fields present, empty and absent), writes it to
// LOG_OUT for the command's own timing, and prints, each the median of ROUNDS
// runs taken in turn: reading and writing the log unchanged with the same
// parser, filling it from the callsign database DBc and the country file
// CTY, loading CTY, and a country lookup by the prefix tree beside a scan of
// every alias.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "adif.h"
#include "adif_fill.h"
#include "countries.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// Works on its own copy, so the caller's timings keep their order. With an even count it gives the
// upper of the two middle values: of four it takes index 2. The list must not be empty, which main
// ensures by running at least one round.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The number in the tag is the value's length in bytes, so Tag("BAND", "20M") gives "<BAND:3>20M".
std::string Tag(const std::string &name, const std::string &value) {
  return "<" + name + ":" + std::to_string(value.size()) + ">" + value;
}

// Sorts the lines by length alone: one of 14 characters or fewer goes to `former`, a longer one to
// the returned list. Padding blanks are cut from the call either way.
std::vector<std::string> CallsOf(const std::string &records, std::vector<std::string> &former) {
  std::vector<std::string> calls;
  std::ifstream in(records);
  std::string line;
  while (std::getline(in, line)) {
    // Without a comma, find gives npos and substr takes the whole line, so a line that holds only
    // a call still works.
    std::string call = line.substr(0, line.find(','));
    while (!call.empty() && call.back() == ' ') call.pop_back();
    (line.size() <= 14 ? former : calls).push_back(call);
  }
  return calls;
}

// Appends each call to `logged` in log order, so that the lookup timings later use the same calls
// as the log.
std::string MakeLog(const std::vector<std::string> &calls, const std::vector<std::string> &former,
                    long qsos, std::vector<std::string> &logged) {
  // The fixed seed, with plain remainders instead of a library distribution, gives the same log
  // for the same input on every run.
  std::mt19937 random(100);
  const char *const foreign[] = {"DL1ABC",     "G4XYZ", "JA1ABC", "IT9ABC", "VK2XYZ",
                                 "EA8/DL1ABC", "F5ABC", "VE3XYZ", "PY2ABC", "ZS6ABC"};
  const char *const bands[] = {"20M", "40M", "80M", "15M", "10M"};
  const char *const fills[] = {"NAME", "QTH", "STATE", "COUNTRY", "CQZ"};
  std::string log = "Bench log\r\n<ADIF_VER:5>3.1.4\r\n<EOH>\r\n";
  for (long i = 0; i < qsos; ++i) {
    // Of 20 equal chances, 13 take a callbook call (65%), one a former call, four a foreign call
    // and two an unknown one. If there are no former calls, kind 13 falls through to the foreign
    // ones.
    const int kind = (int)(random() % 20);
    std::string call;
    if (kind < 13) {
      call = calls[random() % calls.size()];
      if (kind == 0) call += "/P";
      if (kind == 1) call = "KH6/" + call;
    } else if (kind < 14 && !former.empty()) {
      call = former[random() % former.size()];
    } else if (kind < 18) {
      call = foreign[random() % 10];
    } else {
      call = "QQ" + std::to_string(random() % 10) + "ZZ";
    }
    logged.push_back(call);
    log += Tag("CALL", call) + " " + Tag("QSO_DATE", "20240315") + " " + Tag("TIME_ON", "1423") +
           " " + Tag("BAND", bands[random() % 5]) + " " + Tag("MODE", "SSB") + " " +
           Tag("RST_SENT", "59") + " " + Tag("RST_RCVD", "57");
    for (const char *fill : fills) {
      // Each fillable field is equally often absent (0), present with length zero (1) or already
      // holding a value (2).
      const int stood = (int)(random() % 3);
      if (stood == 1) log += std::string(" <") + fill + ":0>";
      if (stood == 2) log += " " + Tag(fill, "KEPT");
    }
    log += " <EOR>\r\n";
  }
  return log;
}

// The plain way: every alias scanned, the longest prefix kept.
const country::Entity *ScanLookup(const country::Countries &countries, const std::string &call) {
  const country::Alias *best = nullptr;
  for (const country::Alias &alias : countries.aliases()) {
    if (countries.entities()[alias.entity].wae) continue;
    // An exact alias must equal the whole call; any other need only begin it, as "KH6" begins
    // "KH6/W1AW". An exact match replaces whatever was best, and no later prefix displaces it,
    // since a prefix of the call cannot be longer than the call.
    if (alias.exact ? alias.text == call : call.compare(0, alias.text.size(), alias.text) == 0)
      if (!best || alias.exact || alias.text.size() > best->text.size()) best = &alias;
  }
  return best ? &countries.entities()[best->entity] : nullptr;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: jov_adif_bench RECORDS DB CTY QSOS ROUNDS LOG_OUT\n");
    return 2;
  }
  const std::string records = argv[1], db = std::string(argv[2]) + "c", cty = argv[3];
  const long qsos = std::atol(argv[4]);
  // Text that is not a number reads as 0 and becomes one round, so that Median has a value to
  // take.
  const int rounds = std::max(1, std::atoi(argv[5]));
  std::vector<std::string> former, logged;
  const std::vector<std::string> calls = CallsOf(records, former);
  const std::string log = MakeLog(calls, former, qsos, logged);
  // The temporary stream closes at the end of this statement, so the file is written out before
  // any timing starts.
  std::ofstream(argv[6], std::ios::binary) << log;

  JOV callbook(db.c_str());
  if (!callbook.getJOVvalid()) {
    std::fprintf(stderr, "jov_adif_bench: no database %s\n", db.c_str());
    return 1;
  }
  country::CountryFile file;
  std::string error;
  if (!country::LoadCountryFile(cty, file, error)) {
    std::fprintf(stderr, "jov_adif_bench: %s\n", error.c_str());
    return 1;
  }
  country::Countries countries(std::move(file));
  adiffill::Filler filler(&callbook, countries, adiffill::Options());

  std::vector<double> copyTimes, fillTimes, loadTimes, treeTimes, scanTimes;
  // Takes something from every timed result and decides the exit status, so that the compiler
  // cannot drop the work as unused.
  size_t sink = 0;
  // Each scan walks the whole alias list, so only the first 2000 logged calls are scanned, while
  // the tree is timed on all of them.
  const size_t kScanned = 2000;
  for (int round = 0; round < rounds; ++round) {
    Clock::time_point start = Clock::now();
    {
      const adif::Log parsed = adif::Read(log);
      std::string out(log, 0, parsed.headerEnd);
      // With no changes to apply, each record is written as it was read.
      std::vector<adif::Change> none;
      for (const adif::Record &record : parsed.records)
        adif::WriteRecord(parsed, record, none, out);
      out.append(log, parsed.tailStart, std::string::npos);
      sink += out.size();
    }
    // Read after the inner block closes, so the time includes freeing the parsed log and the
    // output.
    copyTimes.push_back(Seconds(start));

    start = Clock::now();
    adiffill::Summary summary;
    sink += filler.Fill(log, summary).size();
    fillTimes.push_back(Seconds(start));

    start = Clock::now();
    country::CountryFile loaded;
    sink += country::LoadCountryFile(cty, loaded, error) ? loaded.aliases.size() : 0;
    loadTimes.push_back(Seconds(start));

    start = Clock::now();
    for (const std::string &call : logged)
      sink += countries.Lookup(call, country::kDxcc).entity != nullptr;
    treeTimes.push_back(Seconds(start) / (double)logged.size());

    start = Clock::now();
    for (size_t i = 0; i < kScanned && i < logged.size(); ++i)
      sink += ScanLookup(countries, logged[i]) != nullptr;
    // Divides by the number of calls really scanned: 500 for a log of 500 QSOs, 2000 for any log
    // of 2000 or more.
    scanTimes.push_back(Seconds(start) / (double)std::min(kScanned, logged.size()));
  }
  const double copy = Median(copyTimes), fill = Median(fillTimes);
  const double tree = Median(treeTimes), scan = Median(scanTimes);
  std::printf("ADIF log of %ld QSOs (%.1f MB), callbook of %zu licensees, median of %d rounds\n",
              qsos, (double)log.size() / 1e6, calls.size(), rounds);
  std::printf("  %-52s %10.1f ms\n", "read and write the log unchanged (same parser)", copy * 1e3);
  std::printf("  %-52s %10.1f ms   goal <= 1000 ms; %.1f x the copy\n",
              "fill it: callbook and country file (jovadif's work)", fill * 1e3, fill / copy);
  std::printf("  %-52s %10.1f ms   goal <= 20 ms\n", "load the country file (cty.dat and cty.csv)",
              Median(loadTimes) * 1e3);
  std::printf("  %-52s %10.0f ns   goal <= 1000 ns\n", "country lookup, prefix tree (-dxcc)",
              tree * 1e9);
  std::printf("  %-52s %10.0f ns   %.0f x the tree\n", "country lookup, scan of every alias",
              scan * 1e9, scan / tree);
  return sink == 0;
}
