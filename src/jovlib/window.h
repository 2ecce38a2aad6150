// The window: the block reader's buffer of blockSize + 512 bytes of the data
// file, and the cursor (recPtr, eolPtr) that walks its lines. The open makes
// it, and the searches and sequential reading fill it and move through it,
// only by these steps.
#ifndef JOVLIB_WINDOW_H
#define JOVLIB_WINDOW_H

#include "jovlib.h"
#include "records.h"

namespace jovwindow {

// Makes the window for db.blockSize: its bytes all newlines, and one byte past
// them that stays zero, so that a comparison that starts inside the window
// ends inside it. False when it cannot be allocated.
bool Make(JOV &db);

// Frees the window; db.dataBlock is then null.
void Release(JOV &db);

// Stands the cursor at the window's first byte, with no line delimited: as
// an object is after its open.
void ResetCursor(JOV &db);

// The end of the bytes the last fill read.
inline char *HeldEnd(const JOV &db) { return db.dataBlock + db.blockLen; }

// The end of every byte of the window that may be read, whether the last fill
// wrote it or not: past the tail and its zero byte.
inline const char *ReadableEnd(const JOV &db) {
  return db.dataBlock + db.blockSize + JOV_WINDOW_TAIL + 1;
}

// Fills the window at block `block` (-1 reads from offset 0) and stands the
// cursor on its first line. Unless the index scan stayed at its first entry,
// the window starts inside a line of the block before: the cursor moves past
// the first newline, which *skipped is then set to (else nullptr). False when
// the data file cannot be positioned.
bool FillAtBlock(JOV &db, long block, char **skipped);

// Takes the first newline that FillAtBlock skipped as the end of the line
// last delimited, as sequential reading from there would have it (no change
// when skipped is null).
inline void MarkSkippedLine(JOV &db, char *skipped) {
  if (skipped) db.eolPtr = skipped;
}

// What a refill from the cursor met.
enum class Refill { kFilled, kDataEnd, kFailed };

// Refills the window from the cursor, as sequential reading does once the
// cursor stands more than a block past the window's start or at the end of
// the bytes read; nothing happens (kFilled) while the cursor is short of
// both. At the data's end the cursor is left as it stood.
Refill RefillWhenDue(JOV &db);

// Stands the cursor back at the window's first byte, as a search that read
// to the data's end leaves it.
inline void StandAtStart(JOV &db) { db.recPtr = db.dataBlock; }

// Stands the cursor at line, a line start at or after it within the bytes
// held; passedEol, when not null, is the newline of the last line passed
// over on the way, which becomes the end of the line last delimited.
inline void StandAtLine(JOV &db, char *line, char *passedEol) {
  if (passedEol) db.eolPtr = passedEol;
  db.recPtr = line;
}

// The end of the line at the cursor within the bytes held: its newline, or
// the end of the bytes held when none follows.
char *LineEndHeld(JOV &db);

// Moves the cursor past the line that ends at eol, as sequential reading
// does: eolPtr to eol, recPtr after its newline (or to the end of the bytes
// held, when it has none).
// Inline: the searches take this step once for every line they pass over.
inline void StepPast(JOV &db, char *eol) {
  db.eolPtr = eol;
  db.recPtr = eol < HeldEnd(db) ? eol + 1 : eol;
}

// Takes [text, eol) as the search's outcome: the text is cut at eol in the
// window, eolPtr stands at eol, the cursor at `cursor`, db.found becomes
// `found`, and the text is the current record.
void TakeText(JOV &db, char *text, char *eol, char *cursor, int found, jovrecords::Split split);

// Takes the line from the cursor to eol as the search's record: found 1, the
// cursor past the line.
void TakeFoundLine(JOV &db, char *eol, jovrecords::Split split);

// Takes the line at the cursor as sequential reading does: the cursor moves
// past it, it is cut at its newline (when it has one within the bytes held)
// and becomes the current line; found is left as it is. Gives its length.
long TakeNextLine(JOV &db);

}  // namespace jovwindow

#endif  // JOVLIB_WINDOW_H
