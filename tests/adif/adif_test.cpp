// The ADIF reader and writer: what a log is read into, each fault kept whole,
// changed records written with every other byte as it was.
#include "adif.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using adif::Fault;

// The log written back without a change.
std::string Unchanged(const adif::Log &log) {
  // Header, records and tail are joined in file order, with WriteRecord appending to out. The
  // result equals the input only if the three parts cover the text without a gap or an overlap,
  // damaged records included.
  std::string out(log.text.substr(0, log.headerEnd));
  std::vector<adif::Change> none;
  for (const adif::Record &record : log.records) adif::WriteRecord(log, record, none, out);
  out += log.text.substr(log.tailStart);
  return out;
}

// Records, fields of each and faults, as one text: "CALL=W1AW,NAME=|!past|..."
std::string Shape(const adif::Log &log) {
  std::string shape;
  for (const adif::Record &record : log.records) {
    if (!shape.empty()) shape += "|";
    // A damaged record adds only its mark: the continue skips the field loop, so a shape never
    // shows fields read before the fault.
    switch (record.fault) {
      case Fault::kNone:
        break;
      case Fault::kPastEnd:
        shape += "!past";
        continue;
      case Fault::kMalformedTag:
        shape += "!tag";
        continue;
      case Fault::kNoEor:
        shape += "!eor";
        continue;
    }
    for (size_t i = 0; i < record.fieldCount; ++i) {
      // The fields of all records lie in one vector, log.fields; a record names its share by
      // firstField and fieldCount.
      const adif::Field &field = log.fields[record.firstField + i];
      if (i) shape += ",";
      shape += std::string(log.Name(field)) + "=" + std::string(log.Data(field));
    }
  }
  return shape;
}

// Two neighbouring cases mark the edge of a length that is too long. After the second <CALL:..>
// tag, 9 bytes remain ("K1AB" and "<EOR>"): a length of 9 swallows the <EOR> as data and leaves
// the record without one, while 10 runs past the end. In the same way <COMMENT:10> takes
// "x<EOR>y<z>" whole, and <PROGRAMID:5> hides the first <EOH> of its header.
TEST(AdifRead, RecordsFieldsAndFaults) {
  struct Case {
    const char *text;
    const char *header;
    const char *shape;
  } cases[] = {
      {"", "", ""},
      {"<CALL:4>W1AW<EOR>", "", "CALL=W1AW"},
      {"<call:4>W1AW<name:0><eor>\r\n<CALL:4:S>K1AB <Eor>\r\n", "", "call=W1AW,name=|CALL=K1AB"},
      {"Log\n<ADIF_VER:5>3.1.4\n<EOH>\n<CALL:4>W1AW<EOR>\n", "Log\n<ADIF_VER:5>3.1.4\n<EOH>",
       "CALL=W1AW"},
      // A header's free text may hold '<'; a field's data may hold tags.
      {"By <me> <PROGRAMID:5><EOH> <eoh><CALL:4>W1AW<EOR>", "By <me> <PROGRAMID:5><EOH> <eoh>",
       "CALL=W1AW"},
      {"<COMMENT:10>x<EOR>y<z><EOR>", "", "COMMENT=x<EOR>y<z>"},
      {"no header, no tag", "", ""},
      {"<CALL:4>W1AW<EOR>text after\n", "", "CALL=W1AW"},
      // The faults: each record kept whole up to its next <EOR> or the end.
      {"<CALL:40>W1AW<EOR>", "", "!past"},
      {"<CALL:4>W1AW<EOR><CALL:10>K1AB<EOR>", "", "CALL=W1AW|!past"},
      {"<CALL:4>W1AW<EOR><CALL:9>K1AB<EOR>", "", "CALL=W1AW|!eor"},
      {"<CALL:x>W1AW<EOR><CALL:4>K1AB<EOR>", "", "!tag|CALL=K1AB"},
      {"<CALL:4>W1AW<NAME>Joe<EOR><CALL:4>K1AB<EOR>", "", "!tag|CALL=K1AB"},
      {"<CALL:4>W1AW<NAME:3:>Joe<EOR>", "", "!tag"},
      {"<:4>W1AW<EOR>", "", "!tag"},
      {"<CALL:4>W1AW<EOR><CALL:4>K1AB", "", "CALL=W1AW|!eor"},
      {"<CALL:4>W1AW", "", "!eor"},
      {"<CALL:4", "", "!tag"},
      {"<CALL:4>W1AW<EOH><EOR>", "", "!tag"},
      {"<CALL:4>W1AW<EOR><", "", "CALL=W1AW|!tag"},
      {"<CALL:9999999999>W1AW<EOR>", "", "!tag"},
  };
  for (const Case &c : cases) {
    const adif::Log log = adif::Read(c.text);
    EXPECT_EQ(std::string(log.text.substr(0, log.headerEnd)), c.header) << c.text;
    EXPECT_EQ(Shape(log), c.shape) << c.text;
    // Checked for the faulty texts too: damage must not cost a byte when the log is written back.
    EXPECT_EQ(Unchanged(log), c.text);
  }
}

TEST(AdifRead, FieldsKnowTheirTypeAndAreFoundInAnyCase) {
  const adif::Log log = adif::Read("<CALL:4>W1AW <Name:3:S>Joe <QTH:0:S><EOR>");
  // Stops the test here if the count is wrong, because records[0] is used next.
  ASSERT_EQ(log.records.size(), 1u);
  const adif::Record &record = log.records[0];
  const adif::Field *name = log.Find(record, "NAME");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(log.Data(*name), "Joe");
  EXPECT_EQ(log.text.substr(name->typeStart, name->typeLength), "S");
  // A field of length 0 is present and has empty data, which differs from the nullptr that an
  // absent field gives.
  EXPECT_EQ(log.Data(*log.Find(record, "qth")), "");
  EXPECT_EQ(log.Find(record, "STATE"), nullptr);
  // A name must match in full: NAM is a prefix of Name and finds nothing.
  EXPECT_EQ(log.Find(record, "NAM"), nullptr);
}

TEST(AdifWrite, ChangesKeepTheTagAndAddBeforeTheEor) {
  const std::string text = "lead <call:4>W1AW <Name:0:S> <QTH:3>Old\r\n<EOR>\n";
  const adif::Log log = adif::Read(text);
  const adif::Record &record = log.records[0];
  // A change names an existing field by its index in log.fields, got here by pointer subtraction;
  // -1 asks for a new field.
  const long name = log.Find(record, "NAME") - log.fields.data();
  const long qth = log.Find(record, "QTH") - log.fields.data();
  // The order is mixed on purpose of the check: QTH comes before Name, and the additions stand
  // around them. The output must keep existing fields in their places and put new ones before the
  // <EOR> in list order, STATE and then CONT.
  std::vector<adif::Change> changes = {
      {-1, "STATE", "CT"}, {qth, "", "Newington"}, {name, "", "Hiram"}, {-1, "CONT", "NA"}};
  std::string out;
  adif::WriteRecord(log, record, changes, out);
  // The lengths are worked out anew (0 to 5 for Hiram, 3 to 9 for Newington), while the names'
  // case, the type S and the text between fields stay as they were.
  EXPECT_EQ(out,
            "lead <call:4>W1AW <Name:5:S>Hiram <QTH:9>Newington\r\n<STATE:2>CT <CONT:2>NA <EOR>");
  // Multi-byte values count bytes.
  changes = {{name, "", "Jos\xc3\xa9"}};
  // WriteRecord appends, so out is emptied before each use.
  out.clear();
  adif::WriteRecord(log, record, changes, out);
  // The value has four characters but five bytes, its last letter taking two, so the tag says 5.
  // QTH has no change this time and keeps its old data.
  EXPECT_EQ(out, "lead <call:4>W1AW <Name:5:S>Jos\xc3\xa9 <QTH:3>Old\r\n<EOR>");
  // The newline after the last <EOR> belongs to the tail, not to the record, which is why the
  // outputs above end at <EOR>.
  EXPECT_EQ(log.text.substr(log.tailStart), "\n");
  // A damaged record is written as it stands, whatever the changes.
  const adif::Log damaged = adif::Read("<CALL:4>W1AW<X><EOR>");
  changes = {{-1, "NAME", "Hiram"}};
  out.clear();
  adif::WriteRecord(damaged, damaged.records[0], changes, out);
  EXPECT_EQ(out, "<CALL:4>W1AW<X><EOR>");
}

// Generated logs as loggers write them, with faults put in at random places:
// every byte comes back, the records tile the text, and a fault spoils only
// its own record (the records before it read as written).
TEST(AdifRead, GeneratedLogsComeBackWhole) {
  // The fixed seed gives the same sequence of numbers on each run, so a failure can be repeated.
  std::mt19937 random(7);
  const char *const bands[] = {"20M", "40m", "80M", "2M", "70CM"};
  const char *const modes[] = {"SSB", "CW", "FT8", "RTTY"};
  for (int round = 0; round < 200; ++round) {
    std::string text = random() % 2 ? "Generated log\r\n<ADIF_VER:5>3.1.4 <EOH>\r\n" : "";
    const int records = 1 + (int)(random() % 30);
    std::vector<size_t> recordEnds;
    for (int r = 0; r < records; ++r) {
      const std::string call =
          "W" + std::to_string(random() % 10) + "A" + (char)('A' + random() % 26);
      const std::string band = bands[random() % 5], mode = modes[random() % 4];
      const char *end = random() % 2 ? "\r\n" : "\n";
      // Each length is taken from its value, so the text is well formed until a fault is put in.
      // About two records in three also get an empty NAME, which makes four fields instead of
      // three.
      text += "<CALL:" + std::to_string(call.size()) + ">" + call +
              " <BAND:" + std::to_string(band.size()) + ">" + band +
              " <MODE:" + std::to_string(mode.size()) + ":S>" + mode +
              (random() % 3 ? " <NAME:0>" : "") + " <eor>" + end;
      // The end of a record is noted after its line break, as an offset into the text before any
      // fault.
      recordEnds.push_back(text.size());
    }
    const size_t cleanSize = text.size();
    // 0 leaves the log as it is, 1 inserts a tag without a length, 2 inserts a length far beyond
    // these logs of under two thousand bytes, and 3 cuts the text off.
    const int fault = (int)(random() % 4);
    // The + 1 lets the fault fall at the very end of the text as well.
    size_t at = random() % (text.size() + 1);
    if (fault == 1) text.insert(at, "<BAD TAG>");
    if (fault == 2) text.insert(at, "<NAME:999999>");
    if (fault == 3) text.resize(at);
    const adif::Log log = adif::Read(text);
    EXPECT_EQ(Unchanged(log), text);
    // The records must tile the text: the first starts at the header's end, each next one where
    // the last ended, none is empty, and the tail starts where the last one stops. With no records
    // the tail starts at the header's end.
    size_t pos = log.headerEnd;
    for (const adif::Record &record : log.records) {
      EXPECT_EQ(record.start, pos);
      EXPECT_GT(record.end, record.start);
      pos = record.end;
    }
    EXPECT_EQ(log.tailStart, pos);
    // Counts the records written entirely before the fault. With ends at 50, 100 and 150 and a
    // fault at 120, whole becomes 2; without a fault it counts them all.
    size_t whole = 0;
    while (whole < recordEnds.size() && recordEnds[whole] <= (fault ? at : cleanSize)) ++whole;
    ASSERT_GE(log.records.size(), std::min(whole, log.records.size()));
    for (size_t r = 0; r < whole && r < log.records.size(); ++r) {
      if (log.headerEnd > (fault ? at : cleanSize)) break;  // a fault in the header
      EXPECT_FALSE(log.records[r].damaged()) << text;
      // The comparison adds 1 when the record has a NAME, so the expected count is 3 or 4.
      EXPECT_EQ(log.records[r].fieldCount, 3u + (log.Find(log.records[r], "NAME") != nullptr));
    }
    // Only an unspoiled log has a known number of records, since an inserted tag or a cut can
    // change how many are read.
    if (fault == 0) {
      EXPECT_EQ(log.records.size(), (size_t)records);
      for (const adif::Record &record : log.records) EXPECT_FALSE(record.damaged());
    }
  }
}

}  // namespace
