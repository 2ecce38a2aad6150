// The window: the block reader that fills it at an offset of the data file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "fixture.h"

namespace {

// Two index entries of width 8.
std::string TwoEntries() { return std::string("K 1ABE\0\0W 1XY \0\0", 16); }

}  // namespace

// Each test gets a freshly opened database, calls ReadDataBlock, and then checks the return value,
// blockOffset, blockLen and the window's bytes together.
class WindowBlockReader : public ::testing::Test {
 protected:
  // 1000 bytes, no two neighbouring windows alike; block size 16 makes a
  // window of 528 bytes.
  void SetUp() override {
    // 7 and 90 share no factor, so the bytes repeat only every 90: windows match only when their
    // offsets differ by a multiple of 90.
    for (int i = 0; i < 1000; ++i) dat_ += (char)('!' + (i * 7) % 90);
    fixture::Write("window_readerc", fixture::Header("16", "2", "8") + TwoEntries(), dat_);
    db_ = std::make_unique<JOV>("window_readerc");
    ASSERT_EQ(db_->getJOVvalid(), 1);
  }
  // Takes n bytes whatever blockLen says, so bytes left from an earlier read show too.
  std::string Window(size_t n) const { return std::string(db_->dataBlock, n); }
  std::string dat_;
  std::unique_ptr<JOV> db_;
};

TEST_F(WindowBlockReader, ReadsAWindowAtTheOffset) {
  // 472 is the last offset with a full window: 472 + 528 = 1000.
  for (long offset : {0L, 5L, 472L}) {
    SCOPED_TRACE(offset);
    EXPECT_EQ(db_->ReadDataBlock(offset), 0);
    EXPECT_EQ(db_->blockOffset, offset);
    EXPECT_EQ(db_->blockLen, 528);
    EXPECT_EQ(Window(528), dat_.substr(offset, 528));
  }
}

TEST_F(WindowBlockReader, NegativeOffsetReadsFromTheStart) {
  // Leaves offset 600 and length 400 behind, so the checks below fail if the negative offset is
  // merely ignored.
  ASSERT_EQ(db_->ReadDataBlock(600), 0);
  EXPECT_EQ(db_->ReadDataBlock(-7), 0);
  EXPECT_EQ(db_->blockOffset, 0);
  EXPECT_EQ(db_->blockLen, 528);
  EXPECT_EQ(Window(528), dat_.substr(0, 528));
}

TEST_F(WindowBlockReader, ShortReadNearTheEndKeepsTheRestOfTheWindow) {
  ASSERT_EQ(db_->ReadDataBlock(0), 0);
  EXPECT_EQ(db_->ReadDataBlock(990), 0);
  EXPECT_EQ(db_->blockOffset, 990);
  EXPECT_EQ(db_->blockLen, 10);
  // Ten new bytes, then positions 10 to 527 as the read at 0 left them.
  EXPECT_EQ(Window(528), dat_.substr(990, 10) + dat_.substr(10, 518));
}

TEST_F(WindowBlockReader, OffsetAtOrBeyondTheEndReadsNothing) {
  ASSERT_EQ(db_->ReadDataBlock(0), 0);
  // Exactly at the end, and well past it: both succeed with length 0, and blockOffset still moves.
  for (long offset : {1000L, 5000L}) {
    SCOPED_TRACE(offset);
    EXPECT_EQ(db_->ReadDataBlock(offset), 0);
    EXPECT_EQ(db_->blockLen, 0);
    EXPECT_EQ(db_->blockOffset, offset);
    EXPECT_EQ(Window(528), dat_.substr(0, 528));
  }
  // Readable again afterwards: the end-of-file state does not stick.
  EXPECT_EQ(db_->ReadDataBlock(5), 0);
  EXPECT_EQ(Window(528), dat_.substr(5, 528));
}

TEST_F(WindowBlockReader, OffsetThatCannotBePositionedChangesNothing) {
  ASSERT_EQ(db_->ReadDataBlock(100), 0);
  // Unlike 5000 above, this offset is refused with 1, and the state of the read at 100 must
  // survive whole.
  EXPECT_EQ(db_->ReadDataBlock(1L << 40), 1);
  EXPECT_EQ(db_->blockOffset, 100);
  EXPECT_EQ(db_->blockLen, 528);
  EXPECT_EQ(Window(528), dat_.substr(100, 528));
}

TEST(WindowReadFailure, IsReportedLikeAFailedPositioning) {
  // A data "file" that opens but cannot be read: a folder.
  fixture::Remove("window_unreadablec");
  fixture::WriteFile(fixture::Folder() + "/window_unreadablec.idx",
                     fixture::Header("64", "0", "6"));
  ASSERT_EQ(mkdir((fixture::Folder() + "/window_unreadablec.dat").c_str(), 0755), 0);
  JOV db("window_unreadablec");
  if (!db.getJOVvalid()) GTEST_SKIP() << "a folder cannot be opened as a file here";
  // Marker values that a successful read at 0 would overwrite.
  db.blockOffset = 7;
  db.blockLen = 9;
  EXPECT_EQ(db.ReadDataBlock(0), 1);
  EXPECT_EQ(db.blockOffset, 7);
  EXPECT_EQ(db.blockLen, 9);
  EXPECT_EQ(std::string(db.dataBlock, 64 + JOV_WINDOW_TAIL),
            std::string(64 + JOV_WINDOW_TAIL, '\n'));
  // A search whose reads fail reports a plain miss, 0.
  EXPECT_EQ(db.FindCallsign("K1ABE"), 0);
  rmdir((fixture::Folder() + "/window_unreadablec.dat").c_str());
}
