// ulsgen: writes fictional FCC licence files (EN.dat, AM.dat and HD.dat, as
// the FCC's amateur zips hold them) from jovgen's record lines, for trying
// jovfcc on a file of national size.
//
//   jovgen -n COUNT -x 0 | ulsgen [-s SEED] [-z ZIPFILE] DIR
//
// Each record line becomes one licence: its people, places and dates are
// jovgen's (shared city prefixes, long runs of one name, big ZIP codes), put
// into the FCC's layout with the FCC's quirks: pipe-separated rows of 30, 18
// and 59 fields ended by CRLF, mixed-case texts, dates as mm/dd/yyyy, ZIP
// codes without their dash, PO boxes without a street, clubs, licensee
// contact rows, expired and cancelled licences, calls re-issued to a new
// licence, and licences whose rows come again later in the file, changed.
// With -z the three files are also packed, deflated, into ZIPFILE.
#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "random.h"

namespace {

const char kUsage[] = "usage: jovgen -n COUNT -x 0 | ulsgen [-s SEED] [-z ZIPFILE] DIR\n";

std::vector<std::string> Split(const std::string &line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t comma = line.find(',', start);
    fields.push_back(line.substr(start, comma - start));
    if (comma == std::string::npos) return fields;
    start = comma + 1;
  }
}

// "BAKER" as the FCC often has it, "Baker"; some rows stay upper case.
std::string MixedCase(const std::string &upper, bool keepUpper) {
  if (keepUpper) return upper;
  std::string out = upper;
  bool first = true;
  for (char &c : out) {
    if (c >= 'A' && c <= 'Z' && !first) c = (char)(c - 'A' + 'a');
    first = !(c >= 'A' && c <= 'Z') && !(c >= 'a' && c <= 'z');
  }
  return out;
}

// "2020-01-15" as "01/15/2020".
std::string FccDate(const std::string &iso) {
  if (iso.size() != 10) return "";
  return iso.substr(5, 2) + "/" + iso.substr(8, 2) + "/" + iso.substr(0, 4);
}

std::string Digits(const std::string &text) {
  std::string out;
  for (char c : text)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

// A row of `count` fields from 1 (the record type) on; unset fields empty.
class Row {
 public:
  Row(const char *type, int count) : fields_((size_t)count) { fields_[0] = type; }
  Row &Set(int field, const std::string &text) {
    fields_[(size_t)field - 1] = text;
    return *this;
  }
  void AppendTo(std::string &out) const {
    for (size_t i = 0; i < fields_.size(); ++i) {
      if (i > 0) out += '|';
      out += fields_[i];
    }
    out += "\r\n";
  }

 private:
  std::vector<std::string> fields_;
};

struct Person {
  std::string last, first, middle, suffix, street, city, state, zip;
};

struct Files {
  std::string en, am, hd;
};

struct Licence {
  uint32_t usi;
  std::string call, status, service, grant, expiry, opclass, prior, priorClass;
  Person person;
  bool club;
};

void AppendLicence(Files &files, const Licence &l, Random &random) {
  const std::string id = std::to_string(l.usi);
  const Person &p = l.person;
  bool upper = random.PerMille(300);
  std::string entity = l.club ? MixedCase(p.city, upper) + " Amateur Radio Club"
                              : MixedCase(p.last, upper) + ", " + MixedCase(p.first, upper) +
                                    (p.middle.empty() ? "" : " " + p.middle);
  Row en("EN", 30);
  en.Set(2, id).Set(5, l.call).Set(6, "L").Set(7, "L0" + std::to_string(2000000 + l.usi % 7000000));
  en.Set(8, entity).Set(22, "000").Set(23, "00" + std::to_string(10000000 + l.usi));
  if (!l.club) {
    en.Set(9, MixedCase(p.first, upper)).Set(10, p.middle).Set(11, MixedCase(p.last, upper));
    en.Set(12, p.suffix);
  }
  if (random.PerMille(60)) {
    en.Set(20, std::to_string(1 + random.Below(9999)));
  } else {
    en.Set(16, MixedCase(p.street, upper));
    if (random.PerMille(30)) en.Set(20, std::to_string(1 + random.Below(999)));
  }
  en.Set(17, MixedCase(p.city, upper)).Set(18, p.state).Set(19, Digits(p.zip));
  en.Set(24, l.club ? "B" : "I");
  en.AppendTo(files.en);
  if (random.PerMille(8))
    Row("EN", 30)
        .Set(2, id)
        .Set(5, l.call)
        .Set(6, "CL")
        .Set(8, entity)
        .Set(16, "Contact Rd")
        .AppendTo(files.en);

  Row am("AM", 18);
  am.Set(2, id).Set(5, l.call).Set(6, l.club ? "" : l.opclass).Set(7, "D");
  am.Set(8, std::to_string(1 + random.Below(13))).Set(16, l.prior).Set(17, l.priorClass);
  if (l.club) am.Set(9, "W" + std::to_string(random.Below(10)) + "TR").Set(18, "Trustee, Tom");
  am.AppendTo(files.am);

  Row hd("HD", 59);
  hd.Set(2, id).Set(5, l.call).Set(6, l.status).Set(7, l.service).Set(8, l.grant).Set(9, l.expiry);
  if (l.status != "A") hd.Set(10, l.expiry);
  hd.Set(29, "N").Set(43, l.grant).Set(44, l.grant);
  hd.AppendTo(files.hd);
}

const char *Status(Random &random) {
  int draw = random.Below(100);
  return draw < 76 ? "A" : draw < 96 ? "E" : "C";
}

bool WriteFile(const std::string &path, const std::string &bytes) {
  FILE *out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && ok;
}

bool Pack(const std::string &zipPath, const std::string &dir) {
  int error = 0;
  zip_t *archive = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) return false;
  for (const char *name : {"EN.dat", "AM.dat", "HD.dat"}) {
    zip_source_t *source = zip_source_file(archive, (dir + "/" + name).c_str(), 0, -1);
    if (!source || zip_file_add(archive, name, source, ZIP_FL_OVERWRITE) < 0) {
      zip_discard(archive);
      return false;
    }
  }
  return zip_close(archive) == 0;
}

}  // namespace

int main(int argc, char **argv) {
  uint64_t seed = 1;
  std::string zipPath;
  int opt;
  while ((opt = getopt(argc, argv, "s:z:h")) != -1) {
    if (opt == 's') {
      seed = std::strtoull(optarg, nullptr, 10);
    } else if (opt == 'z') {
      zipPath = optarg;
    } else {
      std::fputs(kUsage, opt == 'h' ? stdout : stderr);
      return opt == 'h' ? 0 : 2;
    }
  }
  if (argc - optind != 1) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string dir = argv[optind];

  Random random(seed);
  Files files, later;  // later: changed rows of earlier licences, at the end
  uint32_t usi = 1000000;
  Person previous;
  char buffer[1024];
  while (std::fgets(buffer, sizeof buffer, stdin)) {
    std::string line = buffer;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    std::vector<std::string> f = Split(line);
    if (f.size() != 15) continue;  // jovgen's cross-reference lines
    Licence l;
    l.person = {f[1], f[3], f[2].substr(0, 1), "", f[8], f[9], f[10], f[11]};
    if (random.PerMille(15)) l.person.suffix = random.PerMille(500) ? "Jr" : "III";
    l.club = random.PerMille(20);
    l.call = f[0];
    l.opclass = f[12];
    l.prior = f[13];
    l.priorClass = f[14];
    l.grant = FccDate(f[6]);
    l.expiry = FccDate(f[7]);
    l.status = Status(random);
    l.service = l.prior.empty() ? "HA" : "HV";
    usi += 1 + (uint32_t)random.Below(3);
    // A call re-issued: an older, lapsed licence of someone else under the same call.
    if (random.PerMille(15) && !previous.last.empty()) {
      Licence old = l;
      old.usi = usi;
      old.person = previous;
      old.status = random.PerMille(500) ? "E" : "C";
      old.grant = FccDate(std::to_string(std::stoi(f[6].substr(0, 4)) - 12) + f[6].substr(4));
      old.expiry = FccDate(std::to_string(std::stoi(f[6].substr(0, 4)) - 2) + f[6].substr(4));
      old.prior = old.priorClass = "";
      AppendLicence(files, old, random);
      usi += 1;
    }
    l.usi = usi;
    AppendLicence(files, l, random);
    // A licence changed later on: a moved licensee, or a lapsed licence.
    if (random.PerMille(40)) {
      Licence changed = l;
      if (random.PerMille(500))
        changed.person.street = std::to_string(1 + random.Below(9999)) + " NEW ST";
      else
        changed.status = "E";
      AppendLicence(later, changed, random);
    }
    previous = l.person;
  }
  files.en += later.en;
  files.am += later.am;
  files.hd += later.hd;

  for (const auto &member :
       {std::make_pair("EN.dat", &files.en), std::make_pair("AM.dat", &files.am),
        std::make_pair("HD.dat", &files.hd)}) {
    if (!WriteFile(dir + "/" + member.first, *member.second)) {
      std::fprintf(stderr, "ulsgen: cannot write %s/%s\n", dir.c_str(), member.first);
      return 1;
    }
  }
  if (!zipPath.empty() && !Pack(zipPath, dir)) {
    std::fprintf(stderr, "ulsgen: cannot write %s\n", zipPath.c_str());
    return 1;
  }
  return 0;
}
