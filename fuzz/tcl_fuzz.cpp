// Fuzz target for the script level: a Tcl interpreter with the library
// initialised runs commands whose words the input chooses, against small
// valid databases of all four kinds.
//
// Only the library's own commands are ever called, and only through
// Tcl_EvalObjv with ready-made words: the input never reaches the parser, so
// Tcl's own commands (exit, rename, file, ...) are out of its reach. Object
// commands are deleted from C, as renaming one to the empty name would.
//
// Every call is checked against a model of what it must answer: the exact
// message and code of each failure, the kind of result otherwise, and which
// objects are alive (the model knows each object's identity, so an object
// command whose object is gone must act as one whose object is gone even when
// a new object took the same address).
// The harness links the interpreter itself and calls it directly; only the
// library goes through the stubs, which Jov_Init sets up.
#undef USE_TCL_STUBS
#include <tcl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fixture.h"
#include "fuzz_bytes.h"
#include "handles.h"
#include "jovlib.h"
#include "lifetime.h"

// Turns each input into a run of library calls and holds every answer against a model kept beside
// the interpreter. LLVMFuzzerInitialize comes first: it writes the databases and makes the
// interpreter that later calls share. LLVMFuzzerTestOneInput then picks an operation per step; the
// CallProc, CallClass and CallMethod helpers build words from the bytes, run them through Call,
// and pass the outcome to the matching check, which updates the model on success. CheckLiveRecord
// compares liveness after each step, and EndInput empties the model, so one input's objects do not
// reach the next.
extern "C" int Jov_Init(Tcl_Interp *interp);

namespace {

// ---------------------------------------------------------------------------
// The databases.

using fixture::Lower;
using fixture::PaddedCall;

// Suffix, digit, prefix: the order of callsign keys.
std::string CallOrder(const std::string &line) {
  // The slices below treat the composite as two prefix characters, one digit and three suffix
  // characters, so "k 1abe" becomes "abe1k ". A composite shorter than three characters would make
  // substr throw.
  std::string k = Lower(Composite(line.substr(0, 6).c_str()));
  return k.substr(3, 3) + k.substr(2, 1) + k.substr(0, 2);
}

// The same lines feed all four kinds; only their order and index keys differ. Fields hold no
// commas of their own, which the comma count in CheckResultKind relies on.
const std::vector<std::string> &Records() {
  using fixture::Record;
  static const std::vector<std::string> records = {
      Record({PaddedCall("W1XY"), "LEE", "m", "ANN", "s", "19500101", "20200101", "20300101",
              "1 MAIN ST", "SAN JOSE", "CA", "95101", "E", "", ""}),
      Record({PaddedCall("K1ABE"), "BAKER", "m", "ANN", "s", "19600101", "20210101", "20310101",
              "2 OAK AVE", "SACRAMENTO", "CA", "95814", "G", "WA1ZZ", "T"}),
      Record({PaddedCall("KA1XYZ"), "Baker", "m", "Bob", "s", "19610101", "20210201", "20310201",
              "3 ELM RD", "SAN DIEGO", "CA", "92101", "A", "", "A"}),
      Record({PaddedCall("K2ABE"), "BAKER", "m", "ZOE", "s", "19620101", "20210301", "20310301",
              "4 PINE LN", "AUSTIN", "TX", "73301", "T", "", "NO"}),
      Record({PaddedCall("N3QQ"), "BAKERMAN", "m", "ANN", "s", "19630101", "20210401", "20310401",
              "5 BIRCH CT", "DALLAS", "TX", "75201", "E", "N3Q", ""}),
      Record({PaddedCall("AB4CD"), "ZED", "m", "AL", "s", "19640101", "20210501", "20310501",
              "6 CEDAR WAY", "MIAMI", "FL", "33101", "G", "", ""}),
      Record({PaddedCall("W5A"), "ADAMS", "m", "", "s", "", "", "", "", "", "", "", "", "", ""}),
      Record({PaddedCall("KC6RST"), "YOUNG", "m", "AMY", "s", "19650101", "20210601", "20310601",
              "7 ASH ST", "SEATTLE", "WA", "98101-1234", "X", "", ""}),
  };
  return records;
}

// How one kind of database is built: `order` gives the text its lines are sorted by, `key` the
// text its index is cut from, and `width` the length of an index key.
struct Kind {
  char letter;
  std::function<std::string(const std::string &)> order, key;
  size_t width;
};

// Writes one pair per kind, named by the prefix plus the kind's letter, and a fifth under "x".
// BaseValidity recognises exactly these five names, so a new letter must be added there and in
// Word too.
void WriteDatabases(const std::string &prefix) {
  const Kind kinds[] = {
      {'c', CallOrder, fixture::CallKey, 6},
      {'n', [](const std::string &l) { return Lower(fixture::NameKey(l)); }, fixture::NameKey, 16},
      {'s', [](const std::string &l) { return Lower(fixture::StateKey(l)); }, fixture::StateKey,
       12},
      {'z', fixture::ZipKey, fixture::ZipKey, 5},
  };
  for (const Kind &kind : kinds) {
    std::vector<std::string> lines = Records();
    if (kind.letter == 'c') lines.push_back("KB1AA ,K1ABE");  // a cross-reference
    // The index describes blocks of the sorted file, so the lines must be in order before Build
    // runs. Name and state orders are lowercased, which puts "Baker" among the "BAKER" lines, and
    // the stable sort leaves lines with equal keys in the order of Records.
    std::stable_sort(lines.begin(), lines.end(), [&](const std::string &a, const std::string &b) {
      return kind.order(a) < kind.order(b);
    });
    fixture::Build(prefix + kind.letter, lines, 64, kind.width, kind.key);
  }
  // A pair whose header is damaged, so it opens invalid.
  fixture::Write(prefix + "x", fixture::Header("0", "1", "6") + "W 1XY ", "W1XY  ,\n");
}

// ---------------------------------------------------------------------------
// The model.

using Address = uintptr_t;

// What the model knows of a live object. With -1 the checks that depend on whether the pair opened
// are skipped.
struct Object {
  int validity;  // 1, 0, or -1 when the base name is not one of ours
};

// One object command as the model expects it. An owning command takes its object with it when
// deleted; an adopting one leaves the object alive.
struct ObjectCommand {
  std::string name;
  Address address;  // 0 for an adopted "NULL"
  long id;          // the object it was made for or adopted; 0 none
  bool owning;
};

// liveAt and objects describe the same set of objects and must change together. Identities count
// up from 1 and are not reused, so 0 can mean "none" and two objects that had the same address one
// after the other stay distinct.
struct Model {
  std::map<Address, long> liveAt;  // address -> identity of the live object there
  std::map<long, Object> objects;  // live identities
  std::vector<ObjectCommand> commands;
  std::vector<std::string> handles;  // every handle text seen (live or not)
  long nextId = 1;
};

Tcl_Interp *interp = nullptr;
Model model;
std::string dbPrefix;
// When false, an object command is taken to act on whatever object lives at its address now,
// instead of only the one it was made for.
bool strictIdentity = true;

// The one spelling the library is expected to give: address 0x55d0 becomes "_55d0_JOV_p". Checks
// compare against it exactly, while Decode also accepts other spellings of the same address.
std::string HandleText(Address a) {
  if (a == 0) return "NULL";
  char text[40];
  std::snprintf(text, sizeof text, "_%lx_JOV_p", (unsigned long)a);
  return text;
}

// The decoder's verdict on a word, as the handle format defines it.
struct Decoded {
  bool ok;
  Address address;
};
Decoded Decode(const std::string &word) {
  // Without a leading underscore only the word "NULL" is accepted, and it stands for address 0.
  if (word.empty() || word[0] != '_') return {word == "NULL", 0};
  Address value = 0;
  size_t i = 1;
  for (; i < word.size(); ++i) {
    char c = word[i];
    // Only lowercase digits count. An upper case "A" ends the number and becomes part of the tag,
    // which then fails to match.
    int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
    if (d < 0) break;
    // Unsigned arithmetic drops what no longer fits, so with 64-bit addresses a 17th digit at the
    // front vanishes and the word still names the same object.
    value = value * 16 + (Address)d;
  }
  std::string tag = word.substr(i);
  // No digits at all is allowed: "__JOV_p" decodes to address 0, the same as "NULL".
  return {tag == "_JOV_p" || tag == "_class_JOV_p", value};
}

// Gives 0 when nothing lives at the address. It uses find because operator[] would add an entry
// and so invent a live object.
long LiveId(Address a) {
  auto it = model.liveAt.find(a);
  return it == model.liveAt.end() ? 0 : it->second;
}

bool CommandExists(const std::string &name) {
  Tcl_CmdInfo info;
  return Tcl_GetCommandInfo(interp, name.c_str(), &info) != 0;
}

// Searches by identity because liveAt is keyed by address. The loop stops right after the erase,
// since the iterator is no longer valid then.
void Destroyed(long id) {
  for (auto it = model.liveAt.begin(); it != model.liveAt.end(); ++it) {
    if (it->second == id) {
      model.liveAt.erase(it);
      break;
    }
  }
  model.objects.erase(id);
}

int BaseValidity(const std::string &base) {
  // Exactly the prefix and one letter: with prefix "t42", "t42c" gives 1 and "t42x" gives 0.
  if (base.size() == dbPrefix.size() + 1 && base.compare(0, dbPrefix.size(), dbPrefix) == 0) {
    char k = base.back();
    if (k == 'c' || k == 'n' || k == 's' || k == 'z') return 1;
    if (k == 'x') return 0;
  }
  // These names are expected not to open. Anything else, such as a key used as a base name, gives
  // -1 and makes no claim.
  if (base.empty() || base == "missingc" || base.size() > 60) return 0;
  return -1;
}

// ---------------------------------------------------------------------------
// The commands and their messages.

struct ProcCommand {
  const char *name;
  // Counts the command name itself, so a command taking a handle and a key has 3.
  int words;
  enum Result { Handle, Empty, Bool, Count, Text, Csv, Fmt } result;
};

const ProcCommand kProcs[] = {
    {"new_JOV", 2, ProcCommand::Handle},        {"delete_JOV", 2, ProcCommand::Empty},
    {"JOV_getJOVvalid", 2, ProcCommand::Bool},  {"JOV_FindRecord", 3, ProcCommand::Bool},
    {"JOV_NextRecord", 2, ProcCommand::Bool},   {"JOV_ReadRec", 2, ProcCommand::Bool},
    {"JOV_GetCount", 3, ProcCommand::Count},    {"JOV_GetCall", 2, ProcCommand::Text},
    {"JOV_GetLname", 2, ProcCommand::Text},     {"JOV_GetFname", 2, ProcCommand::Text},
    {"JOV_GetDOB", 2, ProcCommand::Text},       {"JOV_GetEFdate", 2, ProcCommand::Text},
    {"JOV_GetEXPdate", 2, ProcCommand::Text},   {"JOV_GetStreet", 2, ProcCommand::Text},
    {"JOV_GetCity", 2, ProcCommand::Text},      {"JOV_GetState", 2, ProcCommand::Text},
    {"JOV_GetZIP", 2, ProcCommand::Text},       {"JOV_GetOPclass", 2, ProcCommand::Text},
    {"JOV_GetPriorCall", 2, ProcCommand::Text}, {"JOV_GetPriorClass", 2, ProcCommand::Text},
    {"JOV_CSV_Record", 2, ProcCommand::Csv},    {"JOV_Fmt_Record", 2, ProcCommand::Fmt},
};
// Inputs choose a command by its index below this count, so adding or reordering entries changes
// what saved inputs do. EndInput also relies on delete_JOV being entry 1.
const int kProcCount = sizeof kProcs / sizeof kProcs[0];

// The text is compared exactly, trailing space included. JOV_GetCount, with 3 words, gives "Wrong
// # args. JOV_GetCount { JOV * } { char * } ".
std::string WrongCount(const ProcCommand &c) {
  if (std::strcmp(c.name, "new_JOV") == 0) return "Wrong # args. new_JOV { char * } ";
  std::string m = std::string("Wrong # args. ") + c.name + " { JOV * } ";
  if (c.words == 3) m += "{ char * } ";
  return m;
}
// Ends where the received word belongs; the caller appends it, as typed for a procedural command
// and as the stored handle for an object command.
std::string TypeError(const ProcCommand &c) {
  return std::string("Type error in argument 1 of ") + c.name + ". Expected _JOV_p, received ";
}

// Answer to an object command called with no method. Expect compares it byte for byte, so the
// double space before the closing brace matters, and kInvalidMethod does not have it.
const char kMethodList[] =
    "JOV methods : { cget configure getJOVvalid FindRecord NextRecord ReadRec GetCount GetCall "
    "GetLname GetFname GetDOB GetEFdate GetEXPdate GetStreet GetCity GetState GetZIP GetOPclass "
    "GetPriorCall GetPriorClass CSV_Record Fmt_Record  }";
const char kInvalidMethod[] =
    "Invalid Method. Must be { cget configure getJOVvalid FindRecord NextRecord ReadRec GetCount "
    "GetCall GetLname GetFname GetDOB GetEFdate GetEXPdate GetStreet GetCity GetState GetZIP "
    "GetOPclass GetPriorCall GetPriorClass CSV_Record Fmt_Record }";

// ---------------------------------------------------------------------------
// Calling and checking.

struct Outcome {
  int code;
  std::string result;
};

bool trace = false;  // $JOV_FUZZ_TRACE: print every call, to read what an input does

std::string Show(const std::vector<std::string> &words, const struct Outcome &got);

Outcome Call(const std::vector<std::string> &words) {
  std::vector<Tcl_Obj *> objv;
  for (const auto &w : words) {
    Tcl_Obj *o = Tcl_NewStringObj(w.data(), (int)w.size());
    // A new Tcl object starts with no references. Holding one here keeps each word alive through
    // the call, until the matching release below.
    Tcl_IncrRefCount(o);
    objv.push_back(o);
  }
  Tcl_ResetResult(interp);
  int code = Tcl_EvalObjv(interp, (int)objv.size(), objv.data(), TCL_EVAL_GLOBAL);
  // The result is copied into the outcome at once, because the interpreter's own text is replaced
  // by later calls.
  Outcome out{code, Tcl_GetStringResult(interp)};
  for (Tcl_Obj *o : objv) Tcl_DecrRefCount(o);
  // Printed after the call returns, so a call that crashes inside the library does not appear in
  // the trace itself.
  if (trace) std::fprintf(stderr, "%s\n", Show(words, out).c_str());
  return out;
}

std::string Show(const std::vector<std::string> &words, const Outcome &got) {
  std::string s = "call:";
  // Words are cut to 80 characters and the result to 300, since Word can make words of up to 20000
  // characters.
  for (const auto &w : words) s += " {" + w.substr(0, 80) + "}";
  s += "\n  got code " + std::to_string(got.code) + ": {" + got.result.substr(0, 300) + "}";
  return s;
}

// Demands both the exact code and the exact text; any difference ends the run.
void Expect(const std::vector<std::string> &words, const Outcome &got, int code,
            const std::string &result) {
  if (got.code != code || got.result != result) {
    fuzzbytes::Fail("unexpected answer", Show(words, got) + "\n  expected code " +
                                             std::to_string(code) + ": {" + result + "}");
  }
}

// Accepts "0" and "17" but not "", "-1" or "007".
bool IsDecimal(const std::string &s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos &&
         (s == "0" || s[0] != '0');
}

// Checks an answer whose exact text the model does not predict, by its shape. The id must be that
// of a live object: operator[] below would otherwise add a new entry to the model.
void CheckResultKind(const ProcCommand &c, const std::vector<std::string> &words,
                     const Outcome &got, long id) {
  auto fail = [&](const char *why) { fuzzbytes::Fail(why, Show(words, got)); };
  if (got.code != TCL_OK) fail("an operation on a live object fails");
  const Object &object = model.objects[id];
  switch (c.result) {
    case ProcCommand::Empty:
      if (!got.result.empty()) fail("delete_JOV gives an empty result");
      break;
    case ProcCommand::Bool:
      if (got.result != "0" && got.result != "1") fail("0 or 1");
      if (std::strcmp(c.name, "JOV_getJOVvalid") == 0 && object.validity >= 0 &&
          got.result != std::to_string(object.validity)) {
        fail("getJOVvalid tells whether the pair opened");
      }
      break;
    case ProcCommand::Count:
      // Three digits are ample, as the largest database written here has nine lines.
      if (!IsDecimal(got.result) || got.result.size() > 3) fail("a count of records");
      if (object.validity == 0 && got.result != "0") fail("an invalid object counts 0");
      break;
    case ProcCommand::Csv:
      // Eight commas separate nine fields. The rule is applied only when the base name is one the
      // model knows.
      if (object.validity >= 0 && std::count(got.result.begin(), got.result.end(), ',') != 8) {
        fail("eight commas");
      }
      break;
    case ProcCommand::Fmt:
      // Four lines have three newlines between them, so the last line must end without one.
      if (object.validity >= 0 && std::count(got.result.begin(), got.result.end(), '\n') != 3) {
        fail("four lines");
      }
      break;
    default:
      break;
  }
}

// A procedural command; `words[1]` is the handle (for new_JOV, the base name).
void CheckProc(const ProcCommand &c, const std::vector<std::string> &words, const Outcome &got) {
  // The count is settled first, which makes words[1] safe to read below.
  if ((int)words.size() != c.words) return Expect(words, got, 1, WrongCount(c));
  if (c.result == ProcCommand::Handle) {
    Decoded d = Decode(got.result);
    // The new handle must be non-null and in the standard spelling; an equivalent form that merely
    // decodes to the address is not enough.
    if (got.code != TCL_OK || !d.ok || d.address == 0 || HandleText(d.address) != got.result) {
      fuzzbytes::Fail("new_JOV gives a handle", Show(words, got));
    }
    // Two live objects cannot share an address, so a hit means the model and the library disagree
    // about an earlier deletion.
    if (LiveId(d.address)) fuzzbytes::Fail("a new object at a live address", Show(words, got));
    long id = model.nextId++;
    model.liveAt[d.address] = id;
    model.objects[id] = {BaseValidity(words[1])};
    model.handles.push_back(got.result);
    return;
  }
  Decoded d = Decode(words[1]);
  long id = d.ok ? LiveId(d.address) : 0;
  bool isDelete = c.result == ProcCommand::Empty;
  // A null handle is accepted by delete_JOV alone. For the other commands it gives the same type
  // error as a malformed word or the handle of a destroyed object.
  if (!d.ok || (id == 0 && !(isDelete && d.address == 0))) {
    return Expect(words, got, 1, TypeError(c) + words[1]);
  }
  if (isDelete) {
    Expect(words, got, 0, "");
    if (id) Destroyed(id);
    return;
  }
  CheckResultKind(c, words, got, id);
}

// The class command's forms, rule by rule.
void CheckClass(const std::vector<std::string> &words, const Outcome &got,
                const std::map<std::string, bool> &existedBefore) {
  const size_t argc = words.size();
  const std::string newWrong = "Wrong # args. new_JOV { char * } ";
  // Answers from the snapshot taken before the call, since a successful call has by now created
  // the very command being asked about.
  auto taken = [&](const std::string &name) {
    auto it = existedBefore.find(name);
    return it != existedBefore.end() && it->second;
  };
  // Checks the "-this" forms, where k is the index of the handle word. Without a name, that word
  // as typed becomes the command's name. Words after the handle are ignored, and a null handle is
  // adopted with identity 0.
  auto adopt = [&](size_t k, const std::string *name) {
    if (argc <= k) return Expect(words, got, 1, "wrong # args.");
    Decoded d = Decode(words[k]);
    long id = d.ok ? LiveId(d.address) : 0;
    if (!d.ok || (d.address != 0 && id == 0)) {
      return Expect(words, got, 1, "Type error. not a JOV object.");
    }
    const std::string &n = name ? *name : words[k];
    if (taken(n)) return Expect(words, got, 1, "Object " + n + " already exists!");
    Expect(words, got, 0, words[k]);
    model.commands.push_back({n, d.address, id, false});
  };
  // Checks the forms that make an object. `first` is the index just before the base name, so
  // exactly two words must remain: "JOV obj0 base" has 3 words and first 1, which leaves 2 and
  // puts the base at index 2.
  auto construct = [&](size_t first, const std::string *name) {
    if (argc - first != 2) return Expect(words, got, 1, newWrong);
    const std::string &base = words[first + 1];
    if (name && taken(*name)) return Expect(words, got, 1, "Object " + *name + " already exists!");
    if (got.code != TCL_OK) {
      // Without a name the handle is the name: taken only by a command
      // already named like the new object's handle.
      const std::string prefix = "Object _";
      bool handleTaken = !name && got.result.compare(0, prefix.size(), prefix) == 0;
      if (handleTaken) {
        // Cuts the name out of the message: "Object " is 7 characters long and " already exists!"
        // is 16.
        std::string h = got.result.substr(7, got.result.size() - 7 - 16);
        bool known = false;
        for (const auto &c : model.commands) known |= c.name == h;
        if (known && got.result == "Object " + h + " already exists!") return;
      }
      fuzzbytes::Fail("construction fails", Show(words, got));
    }
    Decoded d = Decode(got.result);
    if (!d.ok || d.address == 0 || HandleText(d.address) != got.result || LiveId(d.address)) {
      fuzzbytes::Fail("the class command gives a new handle", Show(words, got));
    }
    const std::string n = name ? *name : got.result;
    for (const auto &c : model.commands) {
      if (c.name == n) fuzzbytes::Fail("a command made over a taken name", Show(words, got));
    }
    long id = model.nextId++;
    model.liveAt[d.address] = id;
    model.objects[id] = {BaseValidity(base)};
    model.handles.push_back(got.result);
    model.commands.push_back({n, d.address, id, true});
  };
  // The order of these tests decides the form. A lone "JOV" and "JOV obj0" both end in the wrong
  // count message, because construct finds only one word where it needs two.
  if (argc == 1) return construct(0, nullptr);
  if (words[1] == "-this") return adopt(2, nullptr);
  if (words[1] == "-args") return construct(1, nullptr);
  if (argc == 2) return construct(1, &words[1]);
  if (words[2] == "-this") return adopt(3, &words[1]);
  return construct(1, &words[1]);
}

const ProcCommand *ProcByName(const std::string &name) {
  for (const auto &c : kProcs)
    if (name == c.name) return &c;
  return nullptr;
}

// Needs at least two characters, so "cg" means cget and "co" means configure, while "c" matches
// neither and "cgetx" is too long.
bool IsAbbreviation(const std::string &w, const char *full) {
  return w.size() >= 2 && w.size() <= std::strlen(full) &&
         std::strncmp(w.c_str(), full, w.size()) == 0;
}

// The object's identity as the model sees it: the one it was made for, or,
// when identities are not kept apart, whatever lives at its address now.
long CommandObject(const ObjectCommand &c) {
  if (!strictIdentity) return LiveId(c.address);
  // If the object has been destroyed this gives 0, even when a newer object now lives at the same
  // address.
  return model.objects.count(c.id) ? c.id : 0;
}

void CheckMethod(const ObjectCommand &c, const std::vector<std::string> &words,
                 const Outcome &got) {
  const size_t argc = words.size();
  if (argc < 2) return Expect(words, got, 1, kMethodList);
  const std::string handle = HandleText(c.address);
  const std::string &m = words[1];
  // Full method names are the procedural names without "JOV_". The object command and method stand
  // where the procedure name and handle would, so both forms expect the same number of words.
  if (const ProcCommand *p = ProcByName("JOV_" + m); p && m != "new_JOV") {
    std::vector<std::string> as = words;
    as[0] = p->name;
    as[1] = handle;
    if ((int)argc != p->words) return Expect(words, got, 1, WrongCount(*p));
    // The count is checked before liveness, so a wrong count on a dead object still gives the
    // count message.
    long id = CommandObject(c);
    if (id == 0) return Expect(words, got, 1, TypeError(*p) + handle);
    return CheckResultKind(*p, as, got, id);
  }
  // There is nothing to configure, so each form is an error; the text depends only on whether more
  // than three words were given.
  if (IsAbbreviation(m, "configure")) {
    return Expect(words, got, 1, argc <= 3 ? "{  }" : "Invalid configure option. Must be {  }");
  }
  if (IsAbbreviation(m, "cget")) {
    if (argc != 3) return Expect(words, got, 1, "{ -this  }");
    if (words[2] != "-this")
      return Expect(words, got, 1, "Invalid cget option. Must be { -this  }");
    // The stored handle is returned without asking whether the object is still alive.
    return Expect(words, got, 0, handle);
  }
  Expect(words, got, 1, kInvalidMethod);
}

// The model's live objects are exactly the binding's.
void CheckLiveRecord() {
  // First direction: what the model calls live must be live in the library.
  for (const auto &entry : model.liveAt) {
    if (!HandleLiveHas(reinterpret_cast<void *>(entry.first))) {
      fuzzbytes::Fail("a live object was destroyed", HandleText(entry.first));
    }
  }
  for (const auto &h : model.handles) {
    Decoded d = Decode(h);
    // Second direction: a handle seen earlier must be dead unless the model has an object at that
    // address. An address taken over by a new object counts as live here.
    if (!LiveId(d.address) && HandleLiveHas(reinterpret_cast<void *>(d.address))) {
      fuzzbytes::Fail("a destroyed object is still alive", h);
    }
  }
}

void DeleteCommand(size_t i) {
  // Copied, because the erase on the next line would leave a reference pointing at another entry
  // or past the end.
  ObjectCommand c = model.commands[i];
  model.commands.erase(model.commands.begin() + (long)i);
  long id = CommandObject(c);
  // The model drops an owned object before Tcl deletes the command. An adopted object stays, and
  // later checks expect it to be alive.
  if (c.owning && id && (!strictIdentity || id == c.id)) Destroyed(id);
  if (Tcl_DeleteCommand(interp, c.name.c_str()) != 0) {
    fuzzbytes::Fail("an object command could not be deleted", c.name);
  }
}

void NewInterpreter() {
  if (interp) {
    // Deleting an interpreter deletes its commands, so their owned objects are marked destroyed.
    // Objects made by new_JOV stay in the model and can be used from the next interpreter.
    for (const auto &c : model.commands) {
      long id = CommandObject(c);
      if (c.owning && id && (!strictIdentity || id == c.id)) Destroyed(id);
    }
    model.commands.clear();
    Tcl_DeleteInterp(interp);
  }
  interp = Tcl_CreateInterp();
  if (Jov_Init(interp) != TCL_OK) fuzzbytes::Fail("Jov_Init", Tcl_GetStringResult(interp));
}

// ---------------------------------------------------------------------------
// Words.

const char *const kKeys[] = {"W1XY",     "K1ABE",  "k1abe", "KA1XYZ",      "K2ABE", "N3QQ",
                             "KB1AA",    "W5A",    "K1",    "ABC",         "BAKER", "BAKER,ANN",
                             "BAKER,AN", "BAKER,", "BAK",   "BAKER, ANN",  "Baker", "CA",
                             "CASAN",    "TX",     "C",     "CASAN DIEGO", "95101", "12345-6789",
                             "9510",     "98101",  "",      "ZZZZZZ",      "A1",    "0"};
// The first twenty are the full method names that CallMethod draws from directly. Inputs store
// positions in this table, so inserting an entry changes the meaning of saved inputs.
const char *const kMethods[] = {
    "getJOVvalid", "FindRecord",   "NextRecord",    "ReadRec",    "GetCount",
    "GetCall",     "GetLname",     "GetFname",      "GetDOB",     "GetEFdate",
    "GetEXPdate",  "GetStreet",    "GetCity",       "GetState",   "GetZIP",
    "GetOPclass",  "GetPriorCall", "GetPriorClass", "CSV_Record", "Fmt_Record",
    "cget",        "cg",           "configure",     "co",         "conf",
    "c",           "cgetx",        "getjovvalid",   "",           "delete",
    "-this"};

std::string CleanLiteral(fuzzbytes::Reader &in, size_t max) {
  std::string s = in.Text(max);
  // Words reach the commands as C strings: a NUL would end them early.
  std::replace(s.begin(), s.end(), '\0', '?');
  return s;
}

// The handle may belong to a destroyed object, which is how calls on dead handles come about.
std::string AnyHandle(fuzzbytes::Reader &in) {
  if (model.handles.empty()) return "NULL";
  return model.handles[in.Below((uint32_t)model.handles.size())];
}

std::string Word(fuzzbytes::Reader &in) {
  // Inputs encode words by case number, so the cases must keep their places. Past the end of the
  // input the choice is 0, which gives the live object at the lowest address, if there is one.
  switch (in.Below(16)) {
    case 0:
    case 1: {
      // A live handle when there is one.
      if (model.liveAt.empty()) return AnyHandle(in);
      auto it = model.liveAt.begin();
      // The map is ordered by address, so which object a byte selects can change between runs if
      // the allocator places objects differently.
      std::advance(it, in.Below((uint32_t)model.liveAt.size()));
      return HandleText(it->first);
    }
    case 2:
      return AnyHandle(in);
    case 3: {
      // A made-up handle.
      static const char *const kTags[] = {"_JOV_p", "_class_JOV_p", "_JOV_pp",   "_JOV",
                                          "",       "_int_p",       "_class_JOV"};
      std::string digits;
      // Up to 13 digits; the 17th choice, an upper case "A", makes a handle the decoder must
      // refuse.
      for (int n = in.Below(14); n > 0; --n) digits += "0123456789abcdefA"[in.Below(17)];
      return "_" + digits + kTags[in.Below(7)];
    }
    case 4:
      return in.Below(2) ? "NULL" : "";
    case 5: {
      static const char *const kBases[] = {"c", "n", "s", "z", "x"};
      switch (in.Below(4)) {
        case 0:
          return "missingc";
        case 1:
          // Longer than 60 characters, so BaseValidity expects it not to open.
          return std::string(70, 'c');
        case 2:
          return "";
        default:
          return dbPrefix + kBases[in.Below(5)];
      }
    }
    case 6:
    case 7:
      return kKeys[in.Below(sizeof kKeys / sizeof kKeys[0])];
    case 8:
      return CleanLiteral(in, 64);
    case 9:
      // One character repeated 1000 to 20000 times, in steps of 1000.
      return std::string(1000 * (1 + in.Below(20)), "AWK1,"[in.Below(5)]);
    case 10:
      return in.Below(2) ? "-this" : "-args";
    case 11:
      return kMethods[in.Below(sizeof kMethods / sizeof kMethods[0])];
    case 12: {
      // Other spellings of a handle: the equivalent tag, junk after it,
      // leading zeros, surplus digits that fall off the top, upper case.
      std::string h = AnyHandle(in);
      if (h == "NULL") return h;
      // Drops the leading underscore and the six characters of "_JOV_p": "_55d0_JOV_p" has 11
      // characters, which leaves the 4 digits "55d0".
      const std::string digits = h.substr(1, h.size() - 7);
      switch (in.Below(5)) {
        case 0:
          return h.substr(0, h.size() - 6) + "_class_JOV_p";
        case 1:
          return h + "x";
        case 2:
          return "_00" + digits + "_JOV_p";
        case 3:
          // Pads the address to 16 digits and puts a 1 in front. With 64-bit addresses that 1 is
          // shifted out, so the word still names the object.
          return "_1" + std::string(16 - std::min<size_t>(16, digits.size()), '0') + digits +
                 "_JOV_p";
        default: {
          for (char &c : h)
            if (c >= 'a' && c <= 'f') c = (char)(c - 'a' + 'A');
          return h;
        }
      }
    }
    case 13:
      if (!model.commands.empty()) {
        return model.commands[in.Below((uint32_t)model.commands.size())].name;
      }
      return "obj";
    case 14: {
      static const char *const kNames[] = {"obj0", "obj1",        "obj2",   "JOV", "new_JOV",
                                           "set",  "JOV_GetCall", "::obj3", "obj4"};
      return kNames[in.Below(9)];
    }
    default:
      return std::to_string((int)in.Byte() - 128);
  }
}

std::vector<std::string> Words(fuzzbytes::Reader &in, const std::string &command, int count) {
  std::vector<std::string> words{command};
  for (int i = 1; i < count; ++i) words.push_back(Word(in));
  return words;
}

// Most calls get the right number of words, so that they get past the count.
int WordCount(fuzzbytes::Reader &in, int right) {
  // Bytes below 176, about two in three, give the right count; the rest give 1 to 5, so 180 gives
  // 1 and 177 gives 3.
  uint8_t b = in.Byte();
  return b < 176 ? right : 1 + b % 5;
}

void CallProc(fuzzbytes::Reader &in) {
  const ProcCommand &c = kProcs[in.Below(kProcCount)];
  // The count is an argument, so its byte is read before the bytes of the words. Saved programs
  // depend on that order.
  std::vector<std::string> words = Words(in, c.name, WordCount(in, c.words));
  Outcome got = Call(words);
  CheckProc(c, words, got);
}

void CallClass(fuzzbytes::Reader &in) {
  int count = 1 + in.Below(5);
  std::vector<std::string> words = Words(in, "JOV", count);
  // Half of the longer calls get a handle where "-this" would look for one: index 2 in "JOV -this
  // h", index 3 in "JOV name -this h".
  if (count >= 3 && in.Below(2)) words[count == 3 ? 2 : 3] = AnyHandle(in);
  std::map<std::string, bool> existed;
  // Must be done before the call, which may create a command under one of these words.
  for (const auto &w : words) existed[w] = CommandExists(w);
  Outcome got = Call(words);
  CheckClass(words, got, existed);
}

void CallMethod(fuzzbytes::Reader &in) {
  // With no object command to call, the step goes to the class command, which may make one.
  if (model.commands.empty()) return CallClass(in);
  const ObjectCommand c = model.commands[in.Below((uint32_t)model.commands.size())];
  std::vector<std::string> words{c.name};
  uint8_t shape = in.Byte();
  // One shape in eight calls the object command with no method at all.
  if (shape % 8 != 0) {
    words.push_back(in.Below(4) ? kMethods[in.Below(20)] : Word(in));
    int more = shape < 160 ? -1 : (int)in.Below(4);
    if (more < 0) {
      const ProcCommand *p = ProcByName("JOV_" + words[1]);
      // The table's count includes the procedure name and the handle, hence the 2 taken off:
      // GetCount has 3 and needs one more word. A method beginning with "cg" gets one option word.
      more = p ? p->words - 2 : (words[1].compare(0, 2, "cg") == 0 ? 1 : 0);
    }
    for (int i = 0; i < more; ++i)
      words.push_back(words[1].compare(0, 2, "cg") == 0 && in.Below(2) ? "-this" : Word(in));
  }
  Outcome got = Call(words);
  CheckMethod(c, words, got);
}

void EndInput() {
  // Each input starts from the same state: no object commands, no objects.
  while (!model.commands.empty()) DeleteCommand(model.commands.size() - 1);
  std::vector<Address> left;
  // The addresses are copied first because each checked deletion erases its entry from liveAt,
  // which would upset a loop over the map.
  for (const auto &entry : model.liveAt) left.push_back(entry.first);
  for (Address a : left) {
    std::vector<std::string> words{"delete_JOV", HandleText(a)};
    Outcome got = Call(words);
    CheckProc(kProcs[1], words, got);
  }
  // Runs before the handles are cleared, as it uses them to confirm that the objects deleted here
  // are really gone.
  CheckLiveRecord();
  model.handles.clear();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  const char *strict = std::getenv("JOV_FUZZ_STRICT_IDENTITY");
  // Only the value "0" turns strict identity off, whereas tracing is turned on by the mere
  // presence of its variable, whatever the value.
  strictIdentity = !(strict && std::string(strict) == "0");
  trace = std::getenv("JOV_FUZZ_TRACE") != nullptr;
  // The process id keeps fuzzers running side by side in one folder from overwriting each other's
  // databases. It must be set before WriteDatabases and before any base name is judged.
  dbPrefix = "t" + std::to_string(getpid());
  WriteDatabases(dbPrefix);
  Tcl_FindExecutable(nullptr);
  NewInterpreter();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static unsigned inputs = 0;
  // State that gathers inside one interpreter is thrown away every 512 inputs. EndInput has
  // emptied the model by then, so no objects are carried over.
  if (++inputs % 512 == 0) NewInterpreter();
  fuzzbytes::Reader in(data, size);
  // The input is tested between steps only; a step that runs out of bytes finishes with zeros. The
  // limit of 200 keeps a long input from running on.
  for (int ops = 0; !in.empty() && ops < 200; ++ops) {
    switch (in.Below(16)) {
      case 0:
      case 1:
      case 2:
      case 3:
      case 4:
      case 5:
        CallProc(in);
        break;
      case 6:
      case 7:
      case 8:
        CallClass(in);
        break;
      case 9:
      case 10:
      case 11:
      case 12:
      case 13:
        CallMethod(in);
        break;
      case 14:
        // The guard is needed because Below(0) gives 0, which is not a valid index into an empty
        // list.
        if (!model.commands.empty()) DeleteCommand(in.Below((uint32_t)model.commands.size()));
        break;
      default:
        // Replaces the interpreter in the middle of an input, for one in eight values of the next
        // byte, so that objects can outlive the interpreter they were made in.
        if (in.Below(8) == 0) NewInterpreter();
        break;
    }
    // Checking after each step ties a liveness failure to the step that caused it.
    CheckLiveRecord();
  }
  EndInput();
  return 0;
}
