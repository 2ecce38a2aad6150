// Failing resources: every allocation and file open of the open fails in
// turn, and positioning or reading the files fails, while the engine keeps
// its promises: the object ends invalid (or the search reports not found),
// everything it took is given back, nothing is released twice.
//
// The test binary is linked with --wrap for the C library calls the engine
// makes (see tests/CMakeLists.txt: the allocator, open, fstat, fdopen, close,
// fopen, fclose, fread, pread), so every such call of the engine comes
// through the wrappers below. They track what the engine holds (blocks,
// descriptors, streams) and, when armed, make the chosen call fail. Opening a
// descriptor or a stream counts as an allocation: its own resources are what
// would run out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fixture.h"
#include "jovlib.h"
#include "stamp.h"

extern "C" {
void *__real_malloc(size_t size);
void *__real_calloc(size_t count, size_t size);
void *__real_realloc(void *block, size_t size);
void __real_free(void *block);
FILE *__real_fopen(const char *path, const char *mode);
int __real_fclose(FILE *file);
int __real_open(const char *path, int flags, ...);
int __real_close(int fd);
int __real_fstat(int fd, struct stat *status);
FILE *__real_fdopen(int fd, const char *mode);
size_t __real_fread(void *out, size_t size, size_t count, FILE *file);
ssize_t __real_pread(int fd, void *out, size_t count, off_t offset);
}

namespace {

// Status: learning what a file is and how long (fstat).
enum class Resource { Allocation, Status, Positioning, Reading };

// What the engine holds, and which call is to fail.
struct Injector {
  bool tracking = false;  // between the start of a construction and the end of a destruction
  bool armed = false;
  Resource resource = Resource::Allocation;
  long failAt = -1;         // the call of the armed resource that fails, counted from 0
  bool failAll = false;     // every call of the armed resource from failAt on
  bool shortReads = false;  // a failing read returns half of what was asked instead of nothing
  long calls = 0;           // calls of the armed resource seen while armed
  long failures = 0;
  std::set<void *> blocks;
  std::set<FILE *> files;
  std::set<int> descriptors;        // open and not yet handed to a stream
  size_t largestBlock = 0;          // the largest allocation asked for while tracking
  std::vector<std::string> misuse;  // releases of what the engine does not hold
};

Injector injector;

bool ShouldFail(Resource resource) {
  if (!injector.armed || injector.resource != resource) return false;
  long call = injector.calls++;
  bool fail = injector.failAll ? call >= injector.failAt : call == injector.failAt;
  if (fail) ++injector.failures;
  return fail;
}

void Track(void *block, size_t size) {
  if (!injector.tracking || !block) return;
  injector.blocks.insert(block);
  if (size > injector.largestBlock) injector.largestBlock = size;
}

}  // namespace

extern "C" {

void *__wrap_malloc(size_t size) {
  if (ShouldFail(Resource::Allocation)) return nullptr;
  void *block = __real_malloc(size);
  Track(block, size);
  return block;
}

void *__wrap_calloc(size_t count, size_t size) {
  if (ShouldFail(Resource::Allocation)) return nullptr;
  void *block = __real_calloc(count, size);
  Track(block, count * size);
  return block;
}

void *__wrap_realloc(void *block, size_t size) {
  if (ShouldFail(Resource::Allocation)) return nullptr;
  if (injector.tracking && block) injector.blocks.erase(block);
  void *moved = __real_realloc(block, size);
  Track(moved, size);
  return moved;
}

void __wrap_free(void *block) {
  if (injector.tracking && block && injector.blocks.erase(block) == 0) {
    injector.misuse.push_back("free of a block the engine does not hold");
    return;  // never hand a foreign or freed block to the allocator
  }
  __real_free(block);
}

FILE *__wrap_fopen(const char *path, const char *mode) {
  if (ShouldFail(Resource::Allocation)) {
    errno = ENOMEM;
    return nullptr;
  }
  FILE *file = __real_fopen(path, mode);
  if (injector.tracking && file) injector.files.insert(file);
  return file;
}

int __wrap_fclose(FILE *file) {
  if (injector.tracking && injector.files.erase(file) == 0) {
    injector.misuse.push_back("fclose of a file the engine does not hold");
    return EOF;
  }
  return __real_fclose(file);
}

int __wrap_open(const char *path, int flags, ...) {
  if (ShouldFail(Resource::Allocation)) {
    errno = EMFILE;
    return -1;
  }
  int fd = __real_open(path, flags);  // the engine never creates a file: no mode
  if (injector.tracking && fd >= 0) injector.descriptors.insert(fd);
  return fd;
}

int __wrap_close(int fd) {
  if (injector.tracking && injector.descriptors.erase(fd) == 0) {
    injector.misuse.push_back("close of a descriptor the engine does not hold");
    return -1;
  }
  return __real_close(fd);
}

int __wrap_fstat(int fd, struct stat *status) {
  if (ShouldFail(Resource::Status)) {
    errno = EIO;
    return -1;
  }
  return __real_fstat(fd, status);
}

// The stream takes over the descriptor: fclose releases both.
FILE *__wrap_fdopen(int fd, const char *mode) {
  if (ShouldFail(Resource::Allocation)) {
    errno = ENOMEM;
    return nullptr;
  }
  FILE *file = __real_fdopen(fd, mode);
  if (injector.tracking && file) {
    injector.descriptors.erase(fd);
    injector.files.insert(file);
  }
  return file;
}

size_t __wrap_fread(void *out, size_t size, size_t count, FILE *file) {
  if (ShouldFail(Resource::Reading)) {
    if (injector.shortReads && count > 1) return __real_fread(out, size, count / 2, file);
    return 0;
  }
  return __real_fread(out, size, count, file);
}

// The block reader reads at an offset: refusing the offset is its way of
// failing to position, a read error its way of failing to read.
ssize_t __wrap_pread(int fd, void *out, size_t count, off_t offset) {
  if (ShouldFail(Resource::Positioning)) {
    errno = EINVAL;
    return -1;
  }
  if (ShouldFail(Resource::Reading)) {
    if (injector.shortReads && count > 1) return __real_pread(fd, out, count / 2, offset);
    errno = EIO;
    return -1;
  }
  return __real_pread(fd, out, count, offset);
}

}  // extern "C"

namespace {

using fixture::PaddedCall;
using fixture::Record;

// Records in each kind's order, with a block size small enough that the
// searches and the steps cross blocks.
struct Database {
  const char *name;
  std::vector<std::string> lines;
  size_t width;
  std::function<std::string(const std::string &)> key;
  const char *present;  // a key that a search finds
  const char *first;    // a key of the first record line
  fixture::Where where;
  bool stamped = false;  // the index stamped as the builders stamp it
};

std::vector<Database> Databases() {
  auto rec = [](const char *call, const char *lname, const char *fname, const char *city,
                const char *state, const char *zip) {
    return Record({PaddedCall(call), lname, "m", fname, "s", "19600101", "20200101", "20300101",
                   "1 MAIN ST", city, state, zip, "E", "", ""});
  };
  std::vector<std::string> calls = {
      rec("K1AB", "ADAMS", "AL", "AUSTIN", "TX", "73301"),
      rec("K2AB", "BAKER", "ANN", "SAN JOSE", "CA", "95101"),
      rec("K1ABE", "BAKER", "BOB", "SACRAMENTO", "CA", "95814"),
      rec("W1XY", "LEE", "ZOE", "MIAMI", "FL", "33101"),
      rec("KA1XYZ", "YOUNG", "AMY", "SEATTLE", "WA", "98101"),
  };
  const std::vector<std::string> &names = calls;  // the two orders agree here
  std::vector<std::string> states = {calls[2], calls[1], calls[3], calls[0], calls[4]};
  std::vector<std::string> zips = {calls[3], calls[0], calls[1], calls[2], calls[4]};
  return {
      {"faultc", calls, 6, fixture::CallKey, "W1XY", "K1AB", fixture::Where::Mnt},
      {"faultn", names, 16, fixture::NameKey, "LEE,ZOE", "ADAMS", fixture::Where::Mnt},
      {"faults", states, 12, fixture::StateKey, "FLMIA", "CASAC", fixture::Where::Mnt},
      {"faultz", zips, 5, fixture::ZipKey, "98101", "33101", fixture::Where::Mnt},
      // Found only under the second prefix: the probe tries both.
      {"lastc", calls, 6, fixture::CallKey, "W1XY", "K1AB", fixture::Where::Cdrom},
      // Its open also learns the data file's length and reads its end blocks.
      {"stampc", calls, 6, fixture::CallKey, "W1XY", "K1AB", fixture::Where::Mnt, true},
  };
}

void PrintTo(const Database &db, std::ostream *out) { *out << db.name; }

class Faults : public ::testing::TestWithParam<Database> {
 protected:
  void SetUp() override {
    const Database &db = GetParam();
    if (db.where == fixture::Where::Cdrom && !fixture::CdromMapped()) {
      GTEST_SKIP() << "/cdrom/callbk/ is not mapped on this machine";
    }
    std::string dat = fixture::Build(db.name, db.lines, 64, db.width, db.key, db.where);
    if (db.stamped) {
      std::string idx = fixture::Index(dat, 64, db.width, db.key);
      jovstamp::Write(jovstamp::Of(dat.data(), dat.size(), 64), &idx[0]);
      fixture::Write(db.name, idx, dat, db.where);
    }
    injector = Injector();
  }
  void TearDown() override { injector = Injector(); }

  // Constructs with the resource armed to fail at call `failAt`.
  JOV *Construct(Resource resource, long failAt, bool failAll = false, bool shortReads = false) {
    injector.tracking = true;
    injector.resource = resource;
    injector.failAt = failAt;
    injector.failAll = failAll;
    injector.shortReads = shortReads;
    injector.calls = injector.failures = 0;
    injector.armed = true;
    JOV *db = new JOV(GetParam().name);
    injector.armed = false;
    return db;
  }

  // Destroys db; afterwards the engine holds nothing and released nothing it
  // did not hold.
  void Destroy(JOV *db, const std::string &context) {
    delete db;
    injector.tracking = false;
    EXPECT_TRUE(injector.blocks.empty()) << context << ": blocks left allocated";
    EXPECT_TRUE(injector.files.empty()) << context << ": files left open";
    EXPECT_TRUE(injector.descriptors.empty()) << context << ": descriptors left open";
    for (const auto &m : injector.misuse) ADD_FAILURE() << context << ": " << m;
    injector.blocks.clear();
    injector.files.clear();
    injector.descriptors.clear();
    injector.misuse.clear();
  }

  static void ExpectNoRecord(JOV &db, const std::string &context) {
    EXPECT_NE(db.found, 1) << context;
    EXPECT_STREQ(db.GetCall(), "") << context;
    EXPECT_STREQ(db.GetLname(), "") << context;
    EXPECT_STREQ(db.GetZIP(), "") << context;
    EXPECT_STREQ(db.CSV_Record(), ",,,,,,,,") << context;
  }

  static void ExpectInvalidAndEmpty(JOV &db, const std::string &context) {
    EXPECT_EQ(db.getJOVvalid(), 0) << context;
    EXPECT_EQ(db.idxData, nullptr) << context;
    EXPECT_EQ(db.dataBlock, nullptr) << context;
    EXPECT_EQ(db.datFile, nullptr) << context;
    EXPECT_EQ(db.idxFile, nullptr) << context;
    EXPECT_EQ(db.FindRecord(GetParam().present), 0) << context;
    EXPECT_EQ(db.NextRecord(), 0) << context;
    EXPECT_EQ(db.GetCount(GetParam().present), 0) << context;
    ExpectNoRecord(db, context);
  }
};

TEST_P(Faults, EachAllocationOfTheOpenFailsInTurn) {
  long failAt = 0;
  for (;; ++failAt) {
    const std::string context = "allocation " + std::to_string(failAt) + " fails";
    JOV *db = Construct(Resource::Allocation, failAt);
    const bool injected = injector.failures > 0;
    if (db->getJOVvalid()) {
      // Past the last allocation, or the probe under a prefix that does not
      // hold the pair anyway: the open succeeds and takes all it needs.
      EXPECT_EQ(db->FindRecord(GetParam().present), 1) << context;
    } else {
      ExpectInvalidAndEmpty(*db, context);
    }
    Destroy(db, context);
    if (!injected) break;
  }
  // The probe, the index file and its stream, its buffer, the data file and
  // its stream, and the window.
  EXPECT_GE(failAt, 7);
}

TEST_P(Faults, EachStatusAndReadOfTheOpenFailsInTurn) {
  for (Resource resource : {Resource::Status, Resource::Reading}) {
    for (bool shortReads : {false, true}) {
      if (shortReads && resource != Resource::Reading) continue;
      for (long failAt = 0;; ++failAt) {
        const std::string context =
            std::string(resource == Resource::Reading ? "read " : "fstat ") +
            std::to_string(failAt) + (shortReads ? " short" : " fails");
        JOV *db = Construct(resource, failAt, false, shortReads);
        bool injected = injector.failures > 0;
        if (db->getJOVvalid()) {
          // A short index keeps the object usable: its searches stay within
          // the entries that were loaded.
          EXPECT_LE((long)db->idxEntries * db->idxWidth, (long)db->idxLen) << context;
          db->FindRecord(GetParam().present);
          db->NextRecord();
        } else {
          ExpectInvalidAndEmpty(*db, context);
        }
        Destroy(db, context);
        if (!injected) break;
      }
    }
  }
}

TEST_P(Faults, SearchesFindNothingWhenTheDataFileCannotBePositionedOrRead) {
  const char *key = GetParam().present;
  for (Resource resource : {Resource::Positioning, Resource::Reading}) {
    const std::string context = resource == Resource::Reading ? "reads fail" : "seeks fail";
    JOV *db = Construct(Resource::Allocation, -1);
    ASSERT_EQ(db->getJOVvalid(), 1);
    ASSERT_EQ(db->FindRecord(key), 1) << "the key is there";
    injector.resource = resource;
    injector.failAt = 0;
    injector.failAll = true;
    injector.armed = true;
    EXPECT_EQ(db->FindRecord(key), 0) << context;
    ExpectNoRecord(*db, context);
    EXPECT_EQ(db->GetCount(key), 0) << context;
    EXPECT_EQ(db->NextRecord(), 0) << context;
    injector.armed = false;
    EXPECT_EQ(db->FindRecord(key), 1) << context << ", then recover";
    Destroy(db, context);
  }
}

// Every record line is longer than the block size, so each step from one
// record to the next refills the window.
TEST_P(Faults, SteppingEndsWhenARefillCannotBePositionedOrRead) {
  const int following = (int)GetParam().lines.size() - 1;
  for (bool failing : {false, true}) {
    for (Resource resource : {Resource::Positioning, Resource::Reading}) {
      const std::string context = std::string(failing ? "" : "no ") +
                                  (resource == Resource::Reading ? "reads fail" : "seeks fail");
      JOV *db = Construct(Resource::Allocation, -1);
      ASSERT_EQ(db->FindRecord(GetParam().first), 1) << context;
      injector.resource = resource;
      injector.failAt = 0;
      injector.failAll = true;
      injector.armed = failing;
      int steps = 0;
      while (db->NextRecord() == 1) ASSERT_LE(++steps, following) << context;
      injector.armed = false;
      EXPECT_EQ(steps, failing ? 0 : following) << context;
      EXPECT_EQ(db->found, 0) << context;
      ExpectNoRecord(*db, context);
      EXPECT_EQ(db->NextRecord(), 0) << context;
      Destroy(db, context);
    }
  }
}

// However long the index file, the open allocates no more than the entries
// its header announces (here a sparse gigabyte after 48 bytes of entries).
TEST(FaultsMemory, AnIndexLongerThanItsHeaderCostsOnlyItsEntries) {
  const Database db = Databases()[0];
  fixture::Build(db.name, db.lines, 64, db.width, db.key, db.where);
  const std::string idx = fixture::Folder() + "/" + db.name + ".idx";
  ASSERT_EQ(truncate(idx.c_str(), 1L << 30), 0);
  injector = Injector();
  injector.tracking = true;
  JOV *opened = new JOV(db.name);
  EXPECT_EQ(opened->getJOVvalid(), 1);
  EXPECT_EQ(opened->FindRecord(db.present), 1);
  EXPECT_LT(injector.largestBlock, 4096u);
  delete opened;
  injector = Injector();
  std::remove(idx.c_str());
}

INSTANTIATE_TEST_SUITE_P(EveryKind, Faults, ::testing::ValuesIn(Databases()),
                         [](const ::testing::TestParamInfo<Database> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
