// jovlib: read-only access to a callbook database, one pair of files per
// database: <name>.idx (a 48-byte header and fixed-width index entries, one per
// data block) and <name>.dat (one text line per licensee), looked for under
// "/mnt/cdrom/callbk/" and then "/cdrom/callbk/".
//
// The engine is one class with plain data members. It reports only through
// integer results (1 found or current, 0 none), throws nothing and writes no
// message. Text results point into the object or into static buffers, one set
// per thread, that the same thread's next call of the same function
// overwrites: copy what you keep.
//
// Threads: an object is used by one thread at a time (or under a lock of the
// program's own); different objects may be used, constructed and destroyed
// in different threads at once. Only a regular file counts as present: a FIFO,
// a device or a directory named as either file gives an invalid object at once.
// The files are opened close-on-exec.
#ifndef JOVLIB_H
#define JOVLIB_H

#include <cstdint>
#include <cstdio>

#if defined(__GNUC__)
#define JOV_API __attribute__((visibility("default")))
#else
#define JOV_API
#endif

// Size of the current-record buffer: lines of at most 511 characters.
constexpr int JOV_RECORD_SIZE = 512;
// Bytes read past a block so that every line that begins in it ends in the window.
constexpr int JOV_WINDOW_TAIL = 512;
// Longest path composed from a prefix, a base name and ".idx" / ".dat".
constexpr int JOV_PATH_MAX = 63;

// The directory prefix of the last probe (checkPath, or a construction): after
// a successful probe, the prefix under which the data file was found. Shared
// by all threads: with probes in several threads at once it names one of
// them; an object's own open never depends on it.
extern JOV_API const char *JOVpath;

// 1 when prefix + name + ".dat" is a regular file that opens for reading under
// one of the two prefixes, else 0; sets JOVpath to each prefix as it is tried.
JOV_API int checkPath(const char *name);

// The six-character callsign key of a callsign text, in a buffer of the
// calling thread's that its next call overwrites.
JOV_API char *Composite(const char *callsign);

class JOV_API JOV {
 public:
  explicit JOV(const char *name);  // kind letter: the name's last character
  JOV(const char *name, char kind);
  ~JOV();
  JOV(const JOV &) = delete;
  JOV &operator=(const JOV &) = delete;

  // Opening and the block reader.
  void OpenJOVFiles(const char *name);
  int ReadDataBlock(long offset);  // 0 filled, 1 cannot position
  int getJOVvalid();

  // Callsign keys and the callsign search.
  int CallComp(const char *key, const char *other);
  int FindCallsign(const char *callsign);  // 1 record, -1 cross-reference, 0 none

  // Name, state-and-city and ZIP searches.
  int FindName(const char *key);
  int FindState(const char *key);
  int FindZip(const char *key);
  int CompState(const char *key, const char *state, const char *city);

  // Records, fields and sequential reading.
  int FindRecord(const char *key);
  int ReadRec();
  int nextrec();
  int NextRecord();
  char *GetCall();
  char *GetLname();
  char *GetFname();
  char *GetDOB();
  char *GetEFdate();
  char *GetEXPdate();
  char *GetStreet();
  char *GetCity();
  char *GetState();
  char *GetZIP();
  char *GetOPclass();
  char *GetPriorCall();
  char *GetPriorClass();
  char *CSV_Record();
  char *Fmt_Record();

  // Match counting.
  int GetCount(const char *key);

  // The database, in this order.
  char dbType;                   // "c" callsign, "n" name, "s" state and city, "z" ZIP
  char idxHeader[48];            // raw index header, not terminated
  char *dataBlock;               // the window: blockSize + 512 bytes, owned
  char *idxData;                 // the index entries (idxLen bytes), owned
  FILE *idxFile;                 // open only while the index loads
  int32_t idxLen;                // index bytes loaded: at most the header's count x width
  FILE *datFile;                 // the data file, owned
  int32_t blockOffset;           // offset of the last window fill
  int32_t blockLen;              // bytes the last fill read
  char *recPtr;                  // start of the next line to examine
  char *eolPtr;                  // end of the line last delimited
  char *idxPtr;                  // entry at which the last index scan stopped
  int32_t found;                 // 1 record current, -1 cross-reference, 0 none
  char record[JOV_RECORD_SIZE];  // the current line, split in place
  uint32_t blockSize;            // 1 to 32767
  int32_t idxCount;              // entries, as the header gives it
  int32_t idxWidth;              // bytes per entry
  char *call, *lname, *fname, *dob, *efdate, *expdate, *street, *city, *state, *zip, *opclass,
      *priorcall, *priorclass;
  int32_t valid;  // 1 when the open succeeded

  // Derived at the open; the searches rely on them.
  int32_t idxEntries;  // entries wholly loaded: min(idxCount, idxLen / idxWidth)
  int32_t idxOrdered;  // 1 when the entries ascend in this kind's order
};

#endif  // JOVLIB_H
