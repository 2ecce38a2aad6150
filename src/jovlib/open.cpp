// Construction, probing for the file pair, loading the index, opening the data
// file, and the block reader that fills the window.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "index.h"
#include "jovlib.h"
#include "text.h"

namespace {

// The directory prefixes, in the order they are probed.
const char *const JOVtry[2] = {"/mnt/cdrom/callbk/", "/cdrom/callbk/"};

const int kHeaderSize = 48;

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
bool ReadHeaderNumber(const char *header, int begin, int end, long *out) {
  int i = begin;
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

// Reads up to `size` bytes of the file at `offset` into `out`, as many as the
// file holds there; -1 on a read error.
long ReadAt(FILE *file, char *out, size_t size, long offset) {
  const int fd = fileno(file);
  size_t done = 0;
  while (done < size) {
    ssize_t got = pread(fd, out + done, size - done, (off_t)(offset + (long)done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += (size_t)got;
  }
  return (long)done;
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
  ReadRec();  // no current record: every field reads as empty text
  OpenJOVFiles(name ? name : "");
}

JOV::~JOV() {
  std::free(idxData);
  std::free(dataBlock);
  if (idxFile) std::fclose(idxFile);
  if (datFile) std::fclose(datFile);
}

void JOV::OpenJOVFiles(const char *name) {
  // Every failure releases what the open took so far and leaves valid at 0.
  auto fail = [this]() {
    std::free(idxData);
    idxData = nullptr;
    std::free(dataBlock);
    dataBlock = nullptr;
    if (idxFile) std::fclose(idxFile);
    idxFile = nullptr;
    if (datFile) std::fclose(datFile);
    datFile = nullptr;
    idxLen = 0;
    valid = 0;
  };

  const char *prefix = name && *name ? ProbePrefix(name) : nullptr;
  if (!prefix) return fail();
  char idxPath[JOV_PATH_MAX + 1], datPath[JOV_PATH_MAX + 1];
  if (!ComposePath(idxPath, prefix, name, ".idx") || !ComposePath(datPath, prefix, name, ".dat"))
    return fail();

  off_t size = 0;
  idxFile = OpenRegularStream(idxPath, &size);
  if (!idxFile) return fail();
  if (size < kHeaderSize) return fail();
  if (std::fread(idxHeader, 1, kHeaderSize, idxFile) != (size_t)kHeaderSize) return fail();
  long size_field, count_field, width_field;
  if (!ReadHeaderNumber(idxHeader, 32, 48, &width_field) || width_field <= 0) return fail();
  if (!ReadHeaderNumber(idxHeader, 24, 32, &count_field)) return fail();
  // Only the entries the header announces are loaded, however long the file:
  // searches never look past them.
  long long wanted = count_field < 0 ? 0 : (long long)count_field * width_field;
  if (wanted > (long long)size - kHeaderSize) wanted = (long long)size - kHeaderSize;
  if (wanted > INT32_MAX - 1) return fail();
  // One byte more than the entries, always zero, so that a comparison that
  // starts inside the index ends inside it.
  idxData = static_cast<char *>(std::calloc((size_t)wanted + 1, 1));
  if (!idxData) return fail();
  idxLen = (int32_t)std::fread(idxData, 1, (size_t)wanted, idxFile);
  std::fflush(stdout);
  std::fclose(idxFile);
  idxFile = nullptr;

  datFile = OpenRegularStream(datPath, &size);
  if (!datFile) return fail();

  if (!ReadHeaderNumber(idxHeader, 16, 24, &size_field)) return fail();
  if (size_field == 0 || (unsigned long)size_field > 32767) return fail();
  blockSize = (uint32_t)size_field;

  // The window, with one byte past it that stays zero for the same reason.
  dataBlock = static_cast<char *>(std::malloc(blockSize + JOV_WINDOW_TAIL + 1));
  if (!dataBlock) return fail();
  std::memset(dataBlock, '\n', blockSize + JOV_WINDOW_TAIL);
  dataBlock[blockSize + JOV_WINDOW_TAIL] = '\0';

  idxWidth = (int32_t)width_field;
  idxCount = (int32_t)count_field;
  long whole = idxLen / idxWidth;
  idxEntries = idxCount < 0 ? 0 : (int32_t)(idxCount < whole ? idxCount : whole);
  idxOrdered = jovindex::EntriesAscend(*this);
  idxPtr = idxData;
  recPtr = eolPtr = dataBlock;
  valid = 1;
}

int JOV::ReadDataBlock(long offset) {
  if (!datFile) return 1;
  if (offset < 0) offset = 0;
  // blockOffset holds a 32-bit offset; a larger one cannot be positioned. A
  // positioned read needs no rewind or seek first, and a read that fails is
  // reported as a window that cannot be filled there.
  if (offset > INT32_MAX) return 1;
  long got = ReadAt(datFile, dataBlock, blockSize + JOV_WINDOW_TAIL, offset);
  if (got < 0) return 1;
  blockLen = (int32_t)got;
  blockOffset = (int32_t)offset;
  std::fflush(stdout);
  return 0;
}

int JOV::getJOVvalid() { return valid; }
