// Fuzz target for the engine: one input is a database pair and a program.
//
//   byte 0        flags (kind choice, which files exist, where they lie)
//   byte 1        a raw kind letter, for the two-argument constructor
//   then          <idx bytes> MARK <dat bytes> MARK <program bytes>
//
// The pair is written into the real folders behind "/mnt/cdrom/callbk/" and
// "/cdrom/callbk/" (run under tests/with-callbook), opened with JOV and the
// program runs: searches with literal keys and with keys cut from the data's
// own lines, steps, counts, the getters, both summaries, the block reader.
// After every operation the object's invariants are checked; a broken one
// aborts with a message, which libFuzzer reports as a crash.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fixture.h"
#include "format.h"
#include "fuzz_bytes.h"
#include "jovlib.h"

namespace {

const char kMark[] = "\n#JOV#\n";

enum Flags : uint8_t {
  kKindMask = 0x07,
  kNoIndex = 0x08,
  kNoData = 0x10,
  kUnderCdrom = 0x20,
  kEmptyCopyFirst = 0x40,  // an empty pair under the first prefix, shadowing
  kLongName = 0x80,
};

using fixture::FieldOf;
using fixture::Lower;
using fixture::TrimRight;

// A key in the shape one of the searches takes, cut from a line of the data.
std::string KeyFromLine(const std::string &line, uint8_t shape, uint8_t cut) {
  switch (shape % 16) {
    case 0:
      return line.substr(0, jovformat::kCallKeyLength);
    case 1:
      return TrimRight(FieldOf(line, jovformat::kCallField));
    case 2:
      return Lower(TrimRight(FieldOf(line, jovformat::kCallField)));
    case 3:
      return FieldOf(line, jovformat::kLastNameField);
    case 4:
      return FieldOf(line, jovformat::kLastNameField) + "," +
             FieldOf(line, jovformat::kFirstNameField);
    case 5:
      return FieldOf(line, jovformat::kLastNameField) + "," +
             FieldOf(line, jovformat::kFirstNameField).substr(0, cut % 8);
    case 6:
      return FieldOf(line, jovformat::kStateField) + FieldOf(line, jovformat::kCityField);
    case 7:
      return FieldOf(line, jovformat::kStateField) +
             FieldOf(line, jovformat::kCityField).substr(0, cut % 12);
    case 8:
      return FieldOf(line, jovformat::kStateField);
    case 9:
      return FieldOf(line, jovformat::kZipField);
    case 10:
      return FieldOf(line, jovformat::kZipField) + "-6789";
    case 11:
      return FieldOf(line, jovformat::kZipField).substr(0, 4);
    case 12:
      return Lower(FieldOf(line, jovformat::kLastNameField));
    case 13:
      return FieldOf(line, jovformat::kLastNameField) + ", " +
             FieldOf(line, jovformat::kFirstNameField);
    case 14:
      return FieldOf(line, jovformat::kLastNameField) + ",";
    default:
      return line;
  }
}

struct Pair {
  std::string idx, dat;
  std::vector<std::string> lines;
  size_t maxSteps;  // a record line takes more bytes of the file than a cross-reference
};

std::string Describe(const JOV &db) {
  char text[160];
  std::snprintf(text, sizeof text, "kind %d valid %d found %d blockSize %u blockLen %d", db.dbType,
                db.valid, db.found, db.blockSize, db.blockLen);
  return text;
}

// A field text is either empty or a terminated text inside `record`.
void CheckText(const JOV &db, const char *text, const char *what) {
  FUZZ_CHECK(text != nullptr, what);
  const char *begin = db.record, *end = db.record + sizeof db.record;
  if (text >= begin && text < end) {
    FUZZ_CHECK(std::memchr(text, '\0', (size_t)(end - text)) != nullptr, what);
  } else {
    FUZZ_CHECK(*text == '\0', std::string(what) + ": a non-empty text outside record");
  }
}

void CheckFields(JOV &db) {
  CheckText(db, db.GetCall(), "GetCall");
  CheckText(db, db.GetLname(), "GetLname");
  CheckText(db, db.GetFname(), "GetFname");
  CheckText(db, db.GetDOB(), "GetDOB");
  CheckText(db, db.GetEFdate(), "GetEFdate");
  CheckText(db, db.GetEXPdate(), "GetEXPdate");
  CheckText(db, db.GetStreet(), "GetStreet");
  CheckText(db, db.GetCity(), "GetCity");
  CheckText(db, db.GetState(), "GetState");
  CheckText(db, db.GetZIP(), "GetZIP");
  CheckText(db, db.GetOPclass(), "GetOPclass");
  CheckText(db, db.GetPriorCall(), "GetPriorCall");
  CheckText(db, db.GetPriorClass(), "GetPriorClass");
  FUZZ_CHECK(std::strlen(db.GetPriorClass()) <= 1, "priorclass keeps one character");
}

void CheckFieldsEmpty(JOV &db, const char *after) {
  char *fields[] = {db.GetCall(),      db.GetLname(),   db.GetFname(),   db.GetDOB(),
                    db.GetEFdate(),    db.GetEXPdate(), db.GetStreet(),  db.GetCity(),
                    db.GetState(),     db.GetZIP(),     db.GetOPclass(), db.GetPriorCall(),
                    db.GetPriorClass()};
  for (char *f : fields) FUZZ_CHECK(*f == '\0', std::string("fields empty after ") + after);
}

// The invariants of the object that every operation must keep.
void CheckObject(JOV &db) {
  FUZZ_CHECK(db.valid == 0 || db.valid == 1, Describe(db));
  FUZZ_CHECK(db.found >= -1 && db.found <= 1, Describe(db));
  if (!db.valid) {
    FUZZ_CHECK(db.found == 0, "an invalid object never has a record");
    return;
  }
  FUZZ_CHECK(db.blockSize >= 1 && db.blockSize <= jovformat::kBlockSizeMax, Describe(db));
  FUZZ_CHECK(db.blockLen >= 0 && db.blockLen <= (int32_t)db.blockSize + JOV_WINDOW_TAIL,
             Describe(db));
  const char *window = db.dataBlock, *windowEnd = db.dataBlock + db.blockSize + JOV_WINDOW_TAIL;
  FUZZ_CHECK(db.recPtr >= window && db.recPtr <= windowEnd, "recPtr inside the window");
  FUZZ_CHECK(db.idxEntries >= 0 && db.idxEntries <= std::max(db.idxCount, 0) &&
                 (long)db.idxEntries * db.idxWidth <= db.idxLen,
             "entries within the loaded index");
  FUZZ_CHECK(db.idxPtr >= db.idxData && db.idxPtr <= db.idxData + db.idxLen,
             "idxPtr inside the index");
  CheckFields(db);
  if (db.found != 1) CheckFieldsEmpty(db, "no current record");
}

void CheckFound(JOV &db, const Pair &pair, int result) {
  FUZZ_CHECK(result == 0 || result == 1, Describe(db));
  FUZZ_CHECK(result == (db.found == 1 ? 1 : 0), "result 1 exactly when found is 1");
  if (!result) {
    CheckFieldsEmpty(db, "a miss");
    return;
  }
  // The current record came out of the data file.
  const char *call = db.GetCall();
  FUZZ_CHECK(pair.dat.find(call) != std::string::npos, "record taken from the data file");
}

void CheckSummary(const char *text, size_t fixed, const char *what) {
  FUZZ_CHECK(text != nullptr, what);
  size_t n = std::strlen(text);
  FUZZ_CHECK(n <= 255 && n >= std::min<size_t>(fixed, 255), what);
}

struct Program {
  JOV *db;
  const Pair &pair;
  fuzzbytes::Reader &in;
};

std::string LiteralKey(fuzzbytes::Reader &in) {
  uint8_t n = in.Byte();
  if (n == 255) return std::string(4000 + in.Byte(), (char)in.Byte());  // very long keys
  std::string key;
  for (uint8_t i = 0; i < n && !in.empty(); ++i) {
    char c = (char)in.Byte();
    if (c == '\0') break;
    key += c;
  }
  return key;
}

std::string DerivedKey(Program &p) {
  if (p.pair.lines.empty()) return "";
  const std::string &line = p.pair.lines[p.in.Below((uint32_t)p.pair.lines.size())];
  uint8_t shape = p.in.Byte();
  std::string key = KeyFromLine(line, shape, p.in.Byte());
  size_t nul = key.find('\0');
  return nul == std::string::npos ? key : key.substr(0, nul);
}

// A search replaces the whole search state, so the same search run again,
// whatever the first one left in the window, gives the same record.
void Find(Program &p, const std::string &key) {
  int r = p.db->FindRecord(key.c_str());
  if (!p.db->valid) FUZZ_CHECK(r == 0, "an invalid object finds nothing");
  CheckObject(*p.db);
  CheckFound(*p.db, p.pair, r);
  const std::string first = p.db->CSV_Record();
  FUZZ_CHECK(p.db->FindRecord(key.c_str()) == r, "the same search again, the same result");
  FUZZ_CHECK(first == p.db->CSV_Record(),
             "key {" + key + "} first {" + first + "} then {" + p.db->CSV_Record() + "}");
  CheckObject(*p.db);
  if (p.db->idxOrdered) {
    // Over entries found to ascend the index scan may bisect; a pass from the
    // first entry must stop at the same entry and find the same record.
    const char *bisected = p.db->idxPtr;
    p.db->idxOrdered = 0;
    int linear = p.db->FindRecord(key.c_str());
    const char *passed = p.db->idxPtr;
    const std::string record = p.db->CSV_Record();
    p.db->idxOrdered = 1;
    FUZZ_CHECK(linear == r && record == first && passed == bisected,
               "key {" + key + "}: bisection " + std::to_string(r) + " {" + first + "}, pass " +
                   std::to_string(linear) + " {" + record + "}");
    CheckObject(*p.db);
  }
}

// The count starts with the search: it is 0 exactly when the search finds nothing.
void Count(Program &p, const std::string &key) {
  int n = p.db->GetCount(key.c_str());
  FUZZ_CHECK(n >= 0 && (size_t)n <= p.pair.maxSteps, "count within the records held");
  if (!p.db->valid) FUZZ_CHECK(n == 0, "an invalid object counts 0");
  CheckObject(*p.db);
  int r = p.db->FindRecord(key.c_str());
  FUZZ_CHECK((n > 0) == (r == 1), "a count of 0 exactly when the search finds nothing");
  CheckObject(*p.db);
}

void Step(Program &p) {
  int r = p.db->NextRecord();
  CheckObject(*p.db);
  CheckFound(*p.db, p.pair, r);
}

void Reopen(Program &p, const std::string &name, char kind, bool twoArguments) {
  delete p.db;
  p.db = twoArguments ? new JOV(name.c_str(), kind) : new JOV(name.c_str());
  CheckObject(*p.db);
}

void RunOperation(Program &p, uint8_t op, const std::string &name, char kind, bool twoArguments) {
  JOV &db = *p.db;
  switch (op % 16) {
    case 0:
      Find(p, LiteralKey(p.in));
      break;
    case 1:
      Find(p, DerivedKey(p));
      break;
    case 2:
      Count(p, LiteralKey(p.in));
      break;
    case 3:
      Count(p, DerivedKey(p));
      break;
    case 4:
      for (int n = 1 + p.in.Below(16); n > 0; --n) Step(p);
      break;
    case 5: {
      int r = db.ReadRec();
      FUZZ_CHECK(r == (db.found == 1 ? 1 : 0), "ReadRec tells whether a record is current");
      CheckObject(db);
      break;
    }
    case 6:
      CheckFields(db);
      break;
    case 7:
      CheckSummary(db.CSV_Record(), 8, "CSV_Record");
      break;
    case 8:
      CheckSummary(db.Fmt_Record(), 14, "Fmt_Record");
      break;
    case 9:
      if (db.valid) {
        long offset = p.in.Below(4) == 0 ? (long)p.in.Int32() : (long)p.in.Below(1u << 16);
        int r = db.ReadDataBlock(offset);
        FUZZ_CHECK(r == 0 || r == 1, "block reader result");
        CheckObject(db);
      }
      break;
    case 10:
      // The search of the object's kind itself, whose result FindRecord does
      // not show (a cross-reference gives -1). Only FindRecord calls the
      // searches, and only the one of the kind letter.
      if (db.valid && std::strchr("cnsz", db.dbType) && db.dbType) {
        std::string key = p.in.Below(2) ? DerivedKey(p) : LiteralKey(p.in);
        int r = 0;
        switch (db.dbType) {
          case 'c':
            r = db.FindCallsign(key.c_str());
            FUZZ_CHECK(r >= -1 && r <= 1, "callsign search result");
            break;
          case 'n':
            r = db.FindName(key.c_str());
            break;
          case 's':
            r = db.FindState(key.c_str());
            break;
          default:
            r = db.FindZip(key.c_str());
            break;
        }
        FUZZ_CHECK(r == db.found, "a search's result is its found");
        db.ReadRec();
        CheckObject(db);
      }
      break;
    case 11: {
      std::string a = LiteralKey(p.in), b = LiteralKey(p.in), c = LiteralKey(p.in);
      int r = db.CallComp(a.c_str(), b.c_str());
      FUZZ_CHECK(r >= -1 && r <= 1, "CallComp result");
      FUZZ_CHECK(db.CallComp(b.c_str(), a.c_str()) == -r, "CallComp is antisymmetric");
      FUZZ_CHECK(std::strlen(Composite(a.c_str())) == jovformat::kCallKeyLength,
                 "a key has six characters");
      db.CompState(a.c_str(), b.c_str(), c.c_str());
      break;
    }
    case 12:
      if (db.nextrec()) {
        FUZZ_CHECK(std::memchr(db.record, '\0', sizeof db.record), "nextrec ends the record");
      }
      CheckObject(db);
      break;
    case 13:
      FUZZ_CHECK(db.getJOVvalid() == db.valid, "getJOVvalid");
      break;
    case 14:
      Reopen(p, name, kind, twoArguments);
      break;
    default: {
      size_t steps = 0;
      while (p.db->NextRecord()) {
        FUZZ_CHECK(++steps <= p.pair.maxSteps, "sequential reading ends");
        CheckObject(*p.db);
      }
      CheckObject(*p.db);
      break;
    }
  }
}

// Used when the input gives no program: every shape of key from every line.
std::string DefaultProgram(size_t lines) {
  std::string prog;
  for (size_t i = 0; i < lines && i < 64; ++i) {
    for (uint8_t shape = 0; shape < 16; ++shape) {
      prog += {1, (char)i, (char)shape, 3, 4, 2, 7, 8};
      prog += {3, (char)i, (char)shape, 5};
    }
  }
  prog += {15, 0, 0, 7, 0};
  return prog;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  using fixture::Where;
  static const std::string mnt = fixture::Folder(Where::Mnt), cdrom = fixture::Folder(Where::Cdrom);
  const uint8_t flags = data[0];
  const char rawKind = (char)data[1];
  std::string rest(reinterpret_cast<const char *>(data) + 2, size - 2);
  size_t pos = 0;
  Pair pair;
  pair.idx = fuzzbytes::TakeSection(rest, pos, kMark);
  pair.dat = fuzzbytes::TakeSection(rest, pos, kMark);
  std::string program = rest.substr(pos);
  pair.lines = fixture::Lines(pair.dat);
  pair.maxSteps = pair.dat.size() / (jovformat::kCrossRefMax + 1) + 2;

  static const char kKinds[] = {'c', 'n', 's', 'z', 0, 'c', 'n', 's'};
  const int kindChoice = flags & kKindMask;
  const bool twoArguments = kindChoice >= 4;
  const char kind = kindChoice == 4 ? rawKind : kKinds[kindChoice];
  // The last letter of the name is the kind for the one-argument constructor;
  // each process of a parallel run has names of its own.
  std::string name = "fz" + std::to_string(getpid());
  if (flags & kLongName) name += std::string(48, 'x');
  name += twoArguments ? 'q' : kind;

  const std::string &home = (flags & kUnderCdrom) ? cdrom : mnt;
  fixture::Remove(name, Where::Mnt);
  fixture::Remove(name, Where::Cdrom);
  if (!(flags & kNoIndex)) fixture::WriteFile(home + "/" + name + ".idx", pair.idx);
  if (!(flags & kNoData)) fixture::WriteFile(home + "/" + name + ".dat", pair.dat);
  if ((flags & kEmptyCopyFirst) && (flags & kUnderCdrom)) fixture::Write(name, "", "", Where::Mnt);

  if (program.empty()) program = DefaultProgram(pair.lines.size());
  fuzzbytes::Reader in(reinterpret_cast<const uint8_t *>(program.data()), program.size());
  JOV *db = twoArguments ? new JOV(name.c_str(), kind) : new JOV(name.c_str());
  Program p{db, pair, in};
  CheckObject(*p.db);
  CheckFieldsEmpty(*p.db, "construction");
  for (int ops = 0; !in.empty() && ops < 256; ++ops) {
    RunOperation(p, in.Byte(), name, kind, twoArguments);
  }
  delete p.db;
  fixture::Remove(name, Where::Mnt);
  fixture::Remove(name, Where::Cdrom);
  return 0;
}
