// The country file of the contest and DX world: its entities, each with its
// zones, continent, place and UTC offset, and the aliases that lead calls to
// them. Read from cty.dat (an entity line of eight colon-ended fields, then
// comma-separated aliases ending with ';') or from cty.csv (one line per
// entity, with its DXCC number); LoadCountryFile reads a cty.dat and takes
// the DXCC numbers from the cty.csv beside it when there is one.
//
// A file that cannot be read or does not follow its format gives false and a
// message that names the file and, for a damaged one, the line. Nothing here
// throws: the reader runs inside the Tcl package as well.
#ifndef JOV_COUNTRY_COUNTRY_FILE_H
#define JOV_COUNTRY_COUNTRY_FILE_H

#include <string>
#include <string_view>
#include <vector>

namespace country {

// Where an entity lies, or where the calls of one alias do: the file's own
// signs turned, so that north, east and hours east of UTC are positive.
struct Place {
  int cq = 0;
  int itu = 0;
  char continent[3] = "";
  double lat = 0;
  double lon = 0;
  double utc = 0;
};

struct Entity {
  std::string name;    // as on the entity line
  std::string prefix;  // the primary prefix, without the '*'
  int dxcc = -1;       // -1 when no cty.csv gave it
  bool wae = false;    // the prefix carried '*': counted only in some contests
  Place place;
};

struct Alias {
  std::string text;  // a prefix, or the whole call of an exact ("=") entry; upper case
  bool exact = false;
  int entity = 0;  // index into CountryFile::entities
  Place place;     // the entity's, with the alias's overrides applied
};

struct CountryFile {
  std::vector<Entity> entities;  // in file order
  std::vector<Alias> aliases;    // in file order, entity by entity
};

// The default country file, as Debian's hamradio-files installs it.
extern const char kDefaultCountryFile[];

// source names the text in error messages. Each fills file, or gives false
// with the message in error.
bool ReadCtyDat(std::string_view text, const std::string &source, CountryFile &file,
                std::string &error);
bool ReadCtyCsv(std::string_view text, const std::string &source, CountryFile &file,
                std::string &error);

// path ending in ".csv": that file alone. Otherwise a cty.dat, with the DXCC
// numbers of the cty.csv in the same folder when that file exists (a
// damaged one is an error as well).
bool LoadCountryFile(const std::string &path, CountryFile &file, std::string &error);

}  // namespace country

#endif  // JOV_COUNTRY_COUNTRY_FILE_H
