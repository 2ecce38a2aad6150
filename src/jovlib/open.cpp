// Opening a database: probing for the file pair, loading the index and its
// header, opening the data file and setting up the window.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "format.h"
#include "index.h"
#include "jovlib.h"
#include "records.h"
#include "stamp.h"
#include "window.h"

namespace {

using jovformat::kHeaderSize;

// The directory prefixes, in the order they are probed.
const char *const JOVtry[2] = {"/mnt/cdrom/callbk/", "/cdrom/callbk/"};

// Composes prefix + name + suffix into out (JOV_PATH_MAX + 1 bytes); false
// when the path would be longer than JOV_PATH_MAX characters.
bool ComposePath(char *out, const char *prefix, const char *name, const char *suffix) {
  size_t lengths[3] = {std::strlen(prefix), std::strlen(name), std::strlen(suffix)};
  if (lengths[0] + lengths[1] + lengths[2] > (size_t)JOV_PATH_MAX) return false;
  const char *parts[3] = {prefix, name, suffix};
  for (int i = 0; i < 3; ++i) {
    std::memcpy(out, parts[i], lengths[i]);
    out += lengths[i];
  }
  *out = '\0';
  return true;
}

// Reads the signed decimal number of the header field [begin, end): blanks
// before it, an optional sign, then digits that end before the field does.
// False when the field holds no digit or the number does not fit.
bool ReadHeaderNumber(const char *header, jovformat::HeaderField field, long *out) {
  const int end = field.end;
  int i = field.begin;
  while (i < end && std::isspace((unsigned char)header[i])) ++i;
  bool negative = false;
  if (i < end && (header[i] == '+' || header[i] == '-')) negative = header[i++] == '-';
  if (i >= end || !std::isdigit((unsigned char)header[i])) return false;
  long value = 0;
  for (; i < end && std::isdigit((unsigned char)header[i]); ++i) {
    value = value * 10 + (header[i] - '0');
    if (value > INT32_MAX) return false;
  }
  *out = negative ? -value : value;
  return true;
}

// A descriptor for reading path when it names a regular file, else -1 (errno
// ENOENT for anything else that is there). Opened without blocking, since a
// FIFO with no writer would otherwise hold the open for ever, and closed on
// exec, so that no child keeps the disc busy. *size gets the file's length.
int OpenRegularFile(const char *path, off_t *size) {
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    errno = ENOENT;
    return -1;
  }
  *size = status.st_size;
  return fd;
}

FILE *OpenRegularStream(const char *path, off_t *size) {
  int fd = OpenRegularFile(path, size);
  if (fd < 0) return nullptr;
  FILE *file = fdopen(fd, "rb");
  if (!file) close(fd);
  return file;
}

// The prefix under which name + ".dat" is a regular file, or null. JOVpath
// follows each prefix tried; the open itself uses the returned one, so a
// probe in another thread cannot redirect it. The stores are atomic so that
// objects may be constructed in several threads at once.
const char *ProbePrefix(const char *name) {
  for (const char *prefix : JOVtry) {
    __atomic_store_n(&JOVpath, prefix, __ATOMIC_RELAXED);
    char path[JOV_PATH_MAX + 1];
    // A name too long for a prefix is refused outright rather than probed under
    // the shorter one only, which would bypass the probing order.
    if (!name || !ComposePath(path, prefix, name, ".dat")) break;
    off_t size;
    int fd = OpenRegularFile(path, &size);
    if (fd >= 0) {
      close(fd);
      return prefix;
    }
  }
  __atomic_store_n(&JOVpath, JOVtry[1], __ATOMIC_RELAXED);
  return nullptr;
}

}  // namespace

const char *JOVpath = JOVtry[0];

int checkPath(const char *name) { return ProbePrefix(name) ? 1 : 0; }

JOV::JOV(const char *name) : JOV(name, name && *name ? name[std::strlen(name) - 1] : '\0') {}

JOV::JOV(const char *name, char kind)
    : dbType(kind),
      idxHeader(),
      dataBlock(nullptr),
      idxData(nullptr),
      idxFile(nullptr),
      idxLen(0),
      datFile(nullptr),
      blockOffset(0),
      blockLen(0),
      recPtr(nullptr),
      eolPtr(nullptr),
      idxPtr(nullptr),
      found(0),
      record(),
      blockSize(0),
      idxCount(0),
      idxWidth(0),
      valid(0),
      idxEntries(0),
      idxOrdered(0) {
  jovrecords::ClearFields(*this);  // no current record: every field reads as empty text
  OpenJOVFiles(name ? name : "");
}

JOV::~JOV() {
  std::free(idxData);
  jovwindow::Release(*this);
  if (idxFile) std::fclose(idxFile);
  if (datFile) std::fclose(datFile);
}

namespace {

// The steps of an open, in their order. Each returns false when it fails; what
// the steps took so far is released by ReleaseAfterFailedOpen.

// The prefix under which the data file is found, and both paths under it.
bool ProbePaths(const char *name, char *idxPath, char *datPath) {
  const char *prefix = name && *name ? ProbePrefix(name) : nullptr;
  if (!prefix) return false;
  return ComposePath(idxPath, prefix, name, ".idx") && ComposePath(datPath, prefix, name, ".dat");
}

// Opens the index file, which must hold a header at least; *size gets its length.
bool OpenIndex(JOV &db, const char *idxPath, off_t *size) {
  db.idxFile = OpenRegularStream(idxPath, size);
  return db.idxFile && *size >= kHeaderSize;
}

// The entry width and count that the header gives.
struct EntryLayout {
  long width, count;
};

bool ReadIndexHeader(JOV &db, EntryLayout *layout) {
  if (std::fread(db.idxHeader, 1, kHeaderSize, db.idxFile) != (size_t)kHeaderSize) return false;
  if (!ReadHeaderNumber(db.idxHeader, jovformat::kWidthField, &layout->width) || layout->width <= 0)
    return false;
  return ReadHeaderNumber(db.idxHeader, jovformat::kCountField, &layout->count);
}

// Reads the entries into memory and closes the index file. Only the entries
// the header announces are loaded, however long the file: searches never look
// past them.
bool LoadEntries(JOV &db, off_t size, const EntryLayout &layout) {
  long long wanted = layout.count < 0 ? 0 : (long long)layout.count * layout.width;
  if (wanted > (long long)size - kHeaderSize) wanted = (long long)size - kHeaderSize;
  if (wanted > INT32_MAX - 1) return false;
  // One byte more than the entries, always zero, so that a comparison that
  // starts inside the index ends inside it; then room for the scan's samples.
  const size_t room = jovindex::SampleRoom(db.dbType, wanted, layout.width);
  db.idxData = static_cast<char *>(std::calloc((size_t)wanted + 1 + room, 1));
  if (!db.idxData) return false;
  db.idxLen = (int32_t)std::fread(db.idxData, 1, (size_t)wanted, db.idxFile);
  // As after each window fill: output written before the load is out.
  std::fflush(stdout);
  std::fclose(db.idxFile);
  db.idxFile = nullptr;
  return true;
}

bool OpenData(JOV &db, const char *datPath) {
  off_t size;
  db.datFile = OpenRegularStream(datPath, &size);
  return db.datFile != nullptr;
}

// The block size from the header, and the window it asks for.
bool SetUpWindow(JOV &db) {
  long size;
  if (!ReadHeaderNumber(db.idxHeader, jovformat::kBlockSizeField, &size)) return false;
  if (size == 0 || (unsigned long)size > (unsigned long)jovformat::kBlockSizeMax) return false;
  db.blockSize = (uint32_t)size;
  return jovwindow::Make(db);
}

// A stamped index opens only beside the data file it was built with: one of
// another build, of the same length or not, would give wrong answers.
bool DataFitsStamp(const JOV &db) {
  jovstamp::Stamp stamp;
  return !jovstamp::Read(db.idxHeader, &stamp) ||
         jovstamp::Fits(stamp, fileno(db.datFile), (long)db.blockSize);
}

// The entries wholly loaded, whether the scans may bisect them, and the
// cursors at their starts.
void MakeReady(JOV &db, const EntryLayout &layout) {
  db.idxWidth = (int32_t)layout.width;
  db.idxCount = (int32_t)layout.count;
  long whole = db.idxLen / db.idxWidth;
  db.idxEntries = db.idxCount < 0 ? 0 : (int32_t)(db.idxCount < whole ? db.idxCount : whole);
  db.idxOrdered = jovindex::EntriesAscend(db);
  if (db.idxOrdered && db.dbType == 'c') jovindex::TakeSamples(db);
  db.idxPtr = db.idxData;
  jovwindow::ResetCursor(db);
  db.valid = 1;
}

// Every failure releases what the open took so far and leaves valid at 0.
void ReleaseAfterFailedOpen(JOV &db) {
  std::free(db.idxData);
  db.idxData = nullptr;
  jovwindow::Release(db);
  if (db.idxFile) std::fclose(db.idxFile);
  db.idxFile = nullptr;
  if (db.datFile) std::fclose(db.datFile);
  db.datFile = nullptr;
  db.idxLen = 0;
  db.valid = 0;
}

}  // namespace

void JOV::OpenJOVFiles(const char *name) {
  char idxPath[JOV_PATH_MAX + 1], datPath[JOV_PATH_MAX + 1];
  off_t size = 0;
  EntryLayout layout{};
  if (!ProbePaths(name, idxPath, datPath) || !OpenIndex(*this, idxPath, &size) ||
      !ReadIndexHeader(*this, &layout) || !LoadEntries(*this, size, layout) ||
      !OpenData(*this, datPath) || !SetUpWindow(*this) || !DataFitsStamp(*this))
    return ReleaseAfterFailedOpen(*this);
  MakeReady(*this, layout);
}

int JOV::getJOVvalid() { return valid; }
