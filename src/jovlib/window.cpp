// The block reader and the cursor's steps through the window.
#include "window.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "text.h"

namespace {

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

}  // namespace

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
  // Output the program wrote before this read is out before the next one,
  // which may wait for a slow disc.
  std::fflush(stdout);
  return 0;
}

namespace jovwindow {

bool Make(JOV &db) {
  db.dataBlock = static_cast<char *>(std::malloc(db.blockSize + JOV_WINDOW_TAIL + 1));
  if (!db.dataBlock) return false;
  std::memset(db.dataBlock, '\n', db.blockSize + JOV_WINDOW_TAIL);
  db.dataBlock[db.blockSize + JOV_WINDOW_TAIL] = '\0';
  return true;
}

void Release(JOV &db) {
  std::free(db.dataBlock);
  db.dataBlock = nullptr;
}

void ResetCursor(JOV &db) { db.recPtr = db.eolPtr = db.dataBlock; }

bool FillAtBlock(JOV &db, long block, char **skipped) {
  *skipped = nullptr;
  if (db.ReadDataBlock((long)db.blockSize * block) != 0) return false;
  db.recPtr = db.dataBlock;
  if (db.idxPtr != db.idxData) {
    if (char *nl = jovtext::LineEnd(db.recPtr, HeldEnd(db))) {
      *skipped = nl;
      db.recPtr = nl + 1;
    }
  }
  return true;
}

Refill RefillWhenDue(JOV &db) {
  if (db.recPtr - db.dataBlock <= (long)db.blockSize && db.recPtr < HeldEnd(db))
    return Refill::kFilled;
  const long offset = (long)db.blockOffset + (db.recPtr - db.dataBlock);
  if (db.ReadDataBlock(offset) != 0) return Refill::kFailed;
  if (db.blockLen == 0) return Refill::kDataEnd;
  db.recPtr = db.dataBlock;
  return Refill::kFilled;
}

char *LineEndHeld(JOV &db) {
  char *const bytesEnd = HeldEnd(db);
  char *eol = jovtext::LineEnd(db.recPtr, bytesEnd);
  return eol ? eol : bytesEnd;
}

void TakeText(JOV &db, char *text, char *eol, char *cursor, int found, jovrecords::Split split) {
  *eol = '\0';
  db.eolPtr = eol;
  db.recPtr = cursor;
  db.found = found;
  jovrecords::SetCurrentLine(db, text, (size_t)(eol - text), split);
}

void TakeFoundLine(JOV &db, char *eol, jovrecords::Split split) {
  char *const next = eol < HeldEnd(db) ? eol + 1 : eol;
  TakeText(db, db.recPtr, eol, next, 1, split);
}

long TakeNextLine(JOV &db) {
  char *const line = db.recPtr;
  char *const eol = LineEndHeld(db);
  StepPast(db, eol);
  if (eol < HeldEnd(db)) *eol = '\0';
  jovrecords::SetCurrentLine(db, line, (size_t)(eol - line), jovrecords::Split::kLater);
  return (long)(eol - line);
}

}  // namespace jovwindow
