// The importer's pipeline (inputs read, rows taken apart and added side by
// side) against the plain way, every row read in order and added one by one:
// over generated files of the national file's shape, with batches small
// enough that members, batches and threads interleave in every way, the
// converter's lines and counts are the same, and a damaged member fails
// with the same message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "convert.h"
#include "input.h"
#include "pipeline.h"
#include "workspace.h"

namespace {

namespace fs = std::filesystem;
using tooltest::Quote;

// What a conversion gives: its lines, then its counts as text.
std::vector<std::string> Outcome(fcc::Converter &converter) {
  std::vector<std::string> out;
  fcc::Result result = converter.Finish([&](std::string_view line) { out.emplace_back(line); });
  out.push_back("kept " + std::to_string(result.licencesKept) + " cross-references " +
                std::to_string(result.crossReferences) + " cut " + std::to_string(result.linesCut));
  for (const fcc::InputCounts &input : result.inputs)
    out.push_back(input.name + " " + std::to_string(input.rows[fcc::kEN]) + " " +
                  std::to_string(input.rows[fcc::kAM]) + " " +
                  std::to_string(input.rows[fcc::kHD]));
  for (const fcc::Tally *tally : {&result.skippedRows, &result.leftOut, &result.crossRefsSkipped})
    for (const auto &entry : *tally)
      out.push_back(entry.first + ": " + std::to_string(entry.second));
  return out;
}

std::vector<std::string> Plain(const std::vector<std::string> &paths, bool inactive) {
  fcc::Inputs inputs(paths);
  fcc::Converter converter(fcc::ConvertOptions{inactive});
  for (const std::string &path : paths) converter.BeginInput(path);
  fcc::RowSink sink;
  sink.row = [&](size_t input, fcc::Table table, std::string_view row) {
    converter.SelectInput(input);
    converter.AddRow(table, row);
  };
  sink.tableDone = [&](fcc::Table table) { converter.TableDone(table); };
  inputs.Read(sink);
  return Outcome(converter);
}

std::vector<std::string> Pipelined(const std::vector<std::string> &paths, bool inactive,
                                   const fcc::PipelineOptions &options) {
  fcc::Inputs inputs(paths);
  fcc::Converter converter(fcc::ConvertOptions{inactive});
  for (const std::string &path : paths) converter.BeginInput(path);
  long last = 0;
  fcc::ConvertInputs(
      inputs, converter,
      [&](const std::string &, long rows) {
        EXPECT_GE(rows, last);
        last = rows;
      },
      options);
  return Outcome(converter);
}

// Two weeks' files of generated licences (the second re-issuing and
// changing some of the first's), as a zip and as a folder, made once.
std::string Path(const std::string &name) {
  static const std::string dir = [] {
    const std::string made = fixture::Folder() + "/pipeline-uls";
    fs::remove_all(made);
    for (auto [week, seed] : {std::pair<const char *, int>{"one", 21}, {"two", 22}}) {
      const std::string folder = made + "/" + week;
      fs::create_directories(folder);
      const std::string command = Quote(JOVGEN_PATH) + " -n 2500 -s " + std::to_string(seed) +
                                  " -x 0 | " + Quote(ULSGEN_PATH) + " -s " + std::to_string(seed) +
                                  " -z " + Quote(folder + ".zip") + " " + Quote(folder);
      EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
    return made;
  }();
  return dir + "/" + name;
}

TEST(Pipeline, GivesWhatThePlainReadingGives) {
  const std::vector<std::string> paths = {Path("one.zip"), Path("two")};
  struct Case {
    int threads;
    size_t members, batchBytes, aheadBytes, queued;
  };
  const Case cases[] = {
      {1, 1, 1, 1, 1},                       // a row a batch, nothing ahead
      {3, 3, 512, 4096, 2},                  // small batches, later members held back
      {4, 6, 4096, size_t(1) << 30, 64},     // every member at once, nothing held back
      {2, 2, size_t(1) << 20, 1 << 20, 16},  // a member a batch
  };
  for (bool inactive : {false, true}) {
    const std::vector<std::string> plain = Plain(paths, inactive);
    ASSERT_GT(plain.size(), 2000u);
    for (const Case &c : cases) {
      SCOPED_TRACE("threads " + std::to_string(c.threads) + ", batches of " +
                   std::to_string(c.batchBytes) + " bytes, inactive " + std::to_string(inactive));
      fcc::PipelineOptions options;
      options.threads = c.threads;
      options.members = c.members;
      options.batchBytes = c.batchBytes;
      options.aheadBytes = c.aheadBytes;
      options.queued = c.queued;
      EXPECT_EQ(Pipelined(paths, inactive, options), plain);
    }
  }
}

// A member damaged far into it, while other members are read ahead: the
// reading's own failure comes out, as from the plain reading, and every
// thread is stopped.
TEST(Pipeline, ADamagedMemberFailsAsThePlainReadingFails) {
  std::string zip = tooltest::ReadFile(Path("one.zip"));
  zip[zip.size() / 2] = (char)(zip[zip.size() / 2] ^ 0x55);
  const std::string damaged = Path("damaged.zip");
  fixture::WriteFile(damaged, zip);
  auto failure = [&](auto convert) {
    try {
      convert();
    } catch (const fcc::InputError &error) {
      return error.message;
    }
    return std::string("no failure");
  };
  const std::string plain = failure([&] { Plain({Path("two"), damaged}, false); });
  EXPECT_NE(plain.find(damaged), std::string::npos) << plain;
  for (size_t batchBytes : {size_t(64), size_t(1) << 20}) {
    fcc::PipelineOptions options;
    options.batchBytes = batchBytes;
    options.aheadBytes = 8192;
    EXPECT_EQ(failure([&] { Pipelined({Path("two"), damaged}, false, options); }), plain);
  }
}

}  // namespace
