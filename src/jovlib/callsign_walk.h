// The callsign search's pass over the lines held in the window: from the
// cursor on, every line is ranked until one ranks at or above the sought key
// or the bytes held end. Nothing else is done per line, so the pass runs in
// registers; it is compiled once for each vector width the processor may
// have, and the widest it has is used.
#ifndef JOVLIB_CALLSIGN_WALK_H
#define JOVLIB_CALLSIGN_WALK_H

#include <cstdint>

namespace jovcallwalk {

struct Walk {
  // The deciding line: its start and newline; eol is nullptr when no line
  // decided, and line is then where the pass ended (the end of the bytes
  // held, or a line cut off by it, or too short to hold a key).
  char *line;
  char *eol;
  // The newline of the last line passed over, or nullptr when none was.
  char *passedEol;
  // The first six bytes of the last line ranked (the deciding one, if any),
  // and whether any line was ranked.
  uint64_t head;
  bool ranked;
};

// Lines start at `cursor` (a line's start) and are held up to `end`. A line
// can be ranked only when its newline lies before end and at least six
// bytes of it are held.
Walk FirstNotBelow(char *cursor, char *end, uint64_t rank);

// The widths the pass is compiled for; tests compare them with one another.
enum class Width { kPlain, kAvx2, kAvx512 };

// Whether this processor runs the pass of that width.
bool Runs(Width width);

// The pass of that width (one that Runs).
Walk FirstNotBelowWith(Width width, char *cursor, char *end, uint64_t rank);

}  // namespace jovcallwalk

#endif  // JOVLIB_CALLSIGN_WALK_H
