// Opening a database: probing, the index header, the files it takes and the
// window it sets up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fixture.h"

namespace {

const char *const kMnt = "/mnt/cdrom/callbk/";
const char *const kCdrom = "/cdrom/callbk/";

// Two index entries of width 8 and a data file of a few lines.
std::string TwoEntries() { return std::string("K 1ABE\0\0W 1XY \0\0", 16); }
const std::string kSmallDat = "K1ABE ,ADAMS,,JOHN,,,,,,,,,,,\nW1XY  ,SMITH,,JANE,,,,,,,,,,,\n";

void WriteWithHeader(const std::string &name, const std::string &blockSize,
                     const std::string &count, const std::string &width,
                     fixture::Where where = fixture::Where::Mnt) {
  fixture::Write(name, fixture::Header(blockSize, count, width) + TwoEntries(), kSmallDat, where);
}

// A failed open holds no buffer and no file.
void ExpectHoldsNothing(const JOV &db) {
  EXPECT_EQ(db.valid, 0);
  EXPECT_EQ(db.idxData, nullptr);
  EXPECT_EQ(db.dataBlock, nullptr);
  EXPECT_EQ(db.idxFile, nullptr);
  EXPECT_EQ(db.datFile, nullptr);
}

}  // namespace

TEST(Open, MissingPairIsInvalid) {
  JOV db("nosuchdbc");
  EXPECT_EQ(db.getJOVvalid(), 0);
}

TEST(OpenProbe, FirstDirectoryWinsAndJOVpathNamesIt) {
  WriteWithHeader("open_mntonlyc", "64", "2", "8");
  EXPECT_EQ(checkPath("open_mntonlyc"), 1);
  EXPECT_STREQ(JOVpath, kMnt);
  JOV db("open_mntonlyc");
  EXPECT_EQ(db.getJOVvalid(), 1);
  EXPECT_STREQ(JOVpath, kMnt);
}

TEST(OpenProbe, NeitherDirectoryLeavesJOVpathAtTheSecond) {
  EXPECT_EQ(checkPath("open_nowherec"), 0);
  EXPECT_STREQ(JOVpath, kCdrom);
  JOV db("open_nowherec");
  ExpectHoldsNothing(db);
  EXPECT_STREQ(JOVpath, kCdrom);
}

TEST(OpenProbe, SecondDirectoryIsTriedAfterTheFirst) {
  if (!fixture::CdromMapped()) GTEST_SKIP() << "/cdrom/callbk/ cannot be mapped on this machine";
  WriteWithHeader("open_cdromonlyc", "64", "2", "8", fixture::Where::Cdrom);
  JOV db("open_cdromonlyc");
  EXPECT_EQ(db.getJOVvalid(), 1);
  EXPECT_STREQ(JOVpath, kCdrom);
}

TEST(OpenProbe, PairUnderBothDirectoriesOpensUnderTheFirst) {
  if (!fixture::CdromMapped()) GTEST_SKIP() << "/cdrom/callbk/ cannot be mapped on this machine";
  // The block size tells the two copies apart.
  WriteWithHeader("open_bothc", "100", "2", "8", fixture::Where::Mnt);
  WriteWithHeader("open_bothc", "200", "2", "8", fixture::Where::Cdrom);
  JOV db("open_bothc");
  ASSERT_EQ(db.getJOVvalid(), 1);
  EXPECT_EQ(db.blockSize, 100u);
  EXPECT_STREQ(JOVpath, kMnt);
}

TEST(OpenProbe, PathsOverSixtyThreeCharactersAreRefused) {
  // "/mnt/cdrom/callbk/" is 18 characters and ".dat" 4: a 41-character name
  // makes a path of exactly 63.
  std::string fits(40, 'a');
  fits += "c";
  std::string tooLong = "b" + fits;
  WriteWithHeader(fits, "64", "2", "8");
  WriteWithHeader(tooLong, "64", "2", "8");
  EXPECT_EQ(JOV(fits.c_str()).getJOVvalid(), 1);
  JOV refused(tooLong.c_str());
  ExpectHoldsNothing(refused);

  // Under the shorter prefix the same name would fit, but probing it there
  // alone would skip the first directory.
  if (!fixture::CdromMapped()) return;
  WriteWithHeader(tooLong, "64", "2", "8", fixture::Where::Cdrom);
  JOV stillRefused(tooLong.c_str());
  ExpectHoldsNothing(stillRefused);
  EXPECT_STREQ(JOVpath, kCdrom);
}

TEST(OpenFailure, EveryFailedStepReleasesWhatItTook) {
  fixture::WriteFile(fixture::Folder() + "/open_noidxc.dat", kSmallDat);
  fixture::WriteFile(fixture::Folder() + "/open_nodatc.idx",
                     fixture::Header("64", "2", "8") + TwoEntries());
  fixture::Write("open_shortidxc", fixture::Header("64", "2", "8").substr(0, 47), kSmallDat);
  for (const char *name : {"", "open_noidxc", "open_nodatc", "open_shortidxc"}) {
    SCOPED_TRACE(name);
    JOV db(name);
    ExpectHoldsNothing(db);
  }
}

TEST(OpenHeader, NumbersDecideValidity) {
  struct Case {
    const char *blockSize, *count, *width;
    int valid;
  };
  const Case cases[] = {
      {"1", "2", "8", 1},    {"32767", "2", "8", 1}, {"0", "2", "8", 0},   {"32768", "2", "8", 0},
      {"-1", "2", "8", 0},   {" +64", "2", "8", 1},  {"", "2", "8", 0},    {"x64", "2", "8", 0},
      {"64", "", "8", 0},    {"64", "two", "8", 0},  {"64", "2", "", 0},   {"64", "2", "-", 0},
      {"64", "2", "0", 0},   {"64", "2", "-8", 0},   {"64", "-2", "8", 1}, {"64", "0", "8", 1},
      {"64", "2 3", "8", 1}, {"64", "2", "8abc", 1},
  };
  int n = 0;
  for (const Case &c : cases) {
    std::string name = "open_header" + std::to_string(n++) + "c";
    SCOPED_TRACE(name + ": " + c.blockSize + " / " + c.count + " / " + c.width);
    WriteWithHeader(name, c.blockSize, c.count, c.width);
    JOV db(name.c_str());
    EXPECT_EQ(db.getJOVvalid(), c.valid);
    if (!c.valid) ExpectHoldsNothing(db);
  }
}

TEST(OpenHeader, EntriesAreBoundedByTheLoadedBytes) {
  struct Case {
    const char *count, *width;
    int32_t entries;
    int32_t ordered;  // whether the loaded entries ascend (none or one always do)
  };
  // Two entries of 8 bytes are loaded (16 bytes after the header). At width 6
  // the second entry begins with the first one's NUL padding: an empty key.
  const Case cases[] = {{"2", "8", 2, 1}, {"1", "8", 1, 1},  {"50", "8", 2, 1},
                        {"3", "6", 2, 0}, {"-1", "8", 0, 1}, {"2", "17", 0, 1}};
  int n = 0;
  for (const Case &c : cases) {
    std::string name = "open_entries" + std::to_string(n++) + "c";
    SCOPED_TRACE(name);
    WriteWithHeader(name, "64", c.count, c.width);
    JOV db(name.c_str());
    ASSERT_EQ(db.getJOVvalid(), 1);
    EXPECT_EQ(db.idxEntries, c.entries);
    EXPECT_EQ(db.idxOrdered, c.ordered);
  }
}

TEST(OpenHeader, HeaderAndEntriesAreLoadedWhole) {
  std::string header = fixture::Header("64", "2", "8");
  WriteWithHeader("open_loadedc", "64", "2", "8");
  JOV db("open_loadedc");
  ASSERT_EQ(db.getJOVvalid(), 1);
  EXPECT_EQ(std::string(db.idxHeader, 48), header);
  EXPECT_EQ(db.idxLen, 16);
  EXPECT_EQ(std::string(db.idxData, 16), TwoEntries());
  EXPECT_EQ(db.blockSize, 64u);
  EXPECT_EQ(db.idxCount, 2);
  EXPECT_EQ(db.idxWidth, 8);
  EXPECT_EQ(db.idxFile, nullptr);
  EXPECT_NE(db.datFile, nullptr);

  // A header alone is an index without entries.
  fixture::Write("open_headeronlyc", header, kSmallDat);
  JOV bare("open_headeronlyc");
  EXPECT_EQ(bare.getJOVvalid(), 1);
  EXPECT_EQ(bare.idxLen, 0);
  EXPECT_EQ(bare.idxEntries, 0);
}

// Only the entries the header announces are read, however long the file: a
// sparse gigabyte after two entries costs nothing, and searches find what
// they find without it.
TEST(OpenHeader, AnIndexLongerThanItsHeaderLoadsOnlyTheAnnouncedEntries) {
  const std::vector<std::string> lines = {
      "K1ABE ,ADAMS,,JOHN,,,,,,,,,,,", "N1XY  ,BAKER,,ANN,,,,,,,,,,,",
      "W1XY  ,SMITH,,JANE,,,,,,,,,,,", "W9ZZ  ,YOUNG,,AMY,,,,,,,,,,,"};
  fixture::Build("open_shortidxc", lines, 40, 6, fixture::CallKey);
  fixture::Build("open_longidxc", lines, 40, 6, fixture::CallKey);
  const std::string idx = fixture::Folder() + "/open_longidxc.idx";
  ASSERT_EQ(truncate(idx.c_str(), 1L << 30), 0);
  JOV shortIdx("open_shortidxc"), longIdx("open_longidxc");
  ASSERT_EQ(longIdx.getJOVvalid(), 1);
  EXPECT_EQ(longIdx.idxLen, longIdx.idxCount * longIdx.idxWidth);
  EXPECT_EQ(longIdx.idxLen, shortIdx.idxLen);
  EXPECT_EQ(longIdx.idxEntries, shortIdx.idxEntries);
  for (const char *key : {"K1ABE", "N1XY", "W1XY", "W9ZZ", "A1A", "Z9Z"}) {
    EXPECT_EQ(longIdx.FindRecord(key), shortIdx.FindRecord(key)) << key;
    EXPECT_EQ(longIdx.GetCount(key), shortIdx.GetCount(key)) << key;
  }
  EXPECT_EQ(longIdx.FindRecord("W1XY"), 1);
  std::remove(idx.c_str());
}

// A FIFO, a device or a directory in either file's place is no database: the
// open neither blocks (a FIFO without a writer would hold it for ever) nor
// gives an object that finds nothing. The alarm turns a hang into a failure.
TEST(OpenFiles, OnlyRegularFilesCount) {
  const std::string folder = fixture::Folder() + "/";
  const std::string idx = fixture::Header("64", "2", "8") + TwoEntries();
  struct Odd {
    const char *what;
    std::function<int(const std::string &)> make;
  };
  const Odd odds[] = {
      {"fifo", [](const std::string &path) { return mkfifo(path.c_str(), 0644); }},
      {"device", [](const std::string &path) { return symlink("/dev/zero", path.c_str()); }},
      {"directory", [](const std::string &path) { return mkdir(path.c_str(), 0755); }},
  };
  alarm(30);
  int n = 0;
  for (const Odd &odd : odds) {
    for (const char *suffix : {".dat", ".idx"}) {
      const std::string name = "open_odd" + std::to_string(n++) + "c";
      SCOPED_TRACE(std::string(odd.what) + " as " + suffix);
      const bool dat = std::strcmp(suffix, ".dat") == 0;
      std::remove((folder + name + ".dat").c_str());  // left by an earlier run
      std::remove((folder + name + ".idx").c_str());
      if (dat) {
        fixture::WriteFile(folder + name + ".idx", idx);
      } else {
        fixture::WriteFile(folder + name + ".dat", kSmallDat);
      }
      ASSERT_EQ(odd.make(folder + name + suffix), 0) << std::strerror(errno);
      EXPECT_EQ(checkPath(name.c_str()), dat ? 0 : 1);
      JOV db(name.c_str());
      ExpectHoldsNothing(db);
    }
  }
  alarm(0);
}

// No child of the program inherits the database's files.
TEST(OpenFiles, DataFileIsClosedOnExec) {
  WriteWithHeader("open_cloexecc", "64", "2", "8");
  JOV db("open_cloexecc");
  ASSERT_EQ(db.getJOVvalid(), 1);
  int flags = fcntl(fileno(db.datFile), F_GETFD);
  ASSERT_GE(flags, 0);
  EXPECT_TRUE(flags & FD_CLOEXEC);
}

TEST(OpenWindow, StartsAsNewlinesWithEveryFieldEmpty) {
  WriteWithHeader("open_windowc", "100", "2", "8");
  JOV db("open_windowc");
  ASSERT_EQ(db.getJOVvalid(), 1);
  EXPECT_EQ(std::string(db.dataBlock, 100 + 512), std::string(612, '\n'));
  EXPECT_EQ(db.found, 0);
  using Getter = char *(JOV::*)();
  for (Getter get : {&JOV::GetCall, &JOV::GetLname, &JOV::GetFname, &JOV::GetDOB, &JOV::GetEFdate,
                     &JOV::GetEXPdate, &JOV::GetStreet, &JOV::GetCity, &JOV::GetState, &JOV::GetZIP,
                     &JOV::GetOPclass, &JOV::GetPriorCall, &JOV::GetPriorClass})
    EXPECT_STREQ((db.*get)(), "");
}

TEST(OpenKind, LetterComesFromTheNameOrTheConstructor) {
  WriteWithHeader("open_kindc", "64", "2", "8");
  EXPECT_EQ(JOV("open_kindc").dbType, 'c');
  EXPECT_EQ(JOV("open_kindc", 'z').dbType, 'z');
  EXPECT_EQ(JOV("open_nosuchn").dbType, 'n');
}
