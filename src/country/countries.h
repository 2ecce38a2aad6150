// The entity of a callsign, from a country file (country_file.h).
//
//   country::CountryFile file;
//   if (!country::LoadCountryFile(path, file, error)) ...
//   country::Countries countries(std::move(file));
//   country::Answer answer = countries.Lookup("KH6/W1AW", country::kEveryEntity);
//
// Resolution, in this order:
//  1. An exact ("=") entry for the whole call wins, whatever its form.
//  2. Of the parts between '/', those after the first that read P, M, QRP or A
//     change nothing; one that reads MM or AM (maritime, aeronautical mobile)
//     gives no entity; a last part of one digit is a call area (step 5).
//  3. With two or more parts left, one is the prefix part and decides: the
//     one shaped like a prefix (no letter after its last digit: KH6, F, EA8),
//     else the shorter, else the first. Its longest alias decides.
//  4. Otherwise the home call decides: its exact entry, else its longest alias.
//  5. CALL/digit keeps the home call's entity; when the call with its last
//     digit turned into the area's leads, by its longest alias, to the same
//     entity (W1AW/6: W6AW, alias W6), the zones are that alias's.
// kDxcc passes over the entities counted only in some contests, as if the
// file had no such entity: the answer is the DXCC entity the call counts for.
//
// The state of a call's callbook record (Lookup's third argument), when the
// call has no prefix part (step 3), decides the entity as US records do: HI,
// AK, PR, VI, GU, AS and MP their own entities, any other state the United
// States. Where that is the entity the call gives, the call's answer stands;
// otherwise the state's entity with the zones of its entity line.
//
// Lookups allocate nothing and read only what construction built: any number
// of threads may share one object.
#ifndef JOV_COUNTRY_COUNTRIES_H
#define JOV_COUNTRY_COUNTRIES_H

#include <array>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "country_file.h"

namespace country {

enum Count { kEveryEntity = 0, kDxcc = 1 };

struct Answer {
  const Entity *entity = nullptr;  // null: no entity
  Place place;
};

class Countries {
 public:
  explicit Countries(CountryFile file);
  Countries(const Countries &) = delete;
  Countries &operator=(const Countries &) = delete;

  // state: the state of the call's callbook record; empty when it has none.
  Answer Lookup(std::string_view call, Count count, std::string_view state = {}) const;

  const std::vector<Entity> &entities() const { return file_.entities; }
  const std::vector<Alias> &aliases() const { return file_.aliases; }

  // Calls longer than this have no entity.
  static constexpr size_t kLongestCall = 63;

 private:
  static constexpr int kAlphabet = 37;  // 0-9, A-Z, '/'
  struct Node {
    std::array<int32_t, kAlphabet> next;
    int32_t alias[2];  // by Count: the alias ending here, -1 for none
  };
  struct Exact {
    int32_t alias[2];
  };

  void AddPrefix(int aliasIndex);
  void AddExact(int aliasIndex);
  void Prefer(int32_t slot[2], int candidate) const;
  int LongestAlias(std::string_view text, Count count) const;
  int ExactAlias(std::string_view call, Count count) const;
  Answer FromAlias(int alias) const;
  Answer ResolveCall(std::string_view call, Count count, bool &stateDecides) const;
  Answer InArea(Answer answer, std::string_view home, char area, Count count) const;
  Answer ByState(Answer answer, std::string_view state) const;
  const Entity *StateEntityOf(int dxcc, const char *prefix) const;

  CountryFile file_;
  std::vector<Node> nodes_;
  std::unordered_map<std::string_view, Exact> exact_;
  const Entity *stateEntities_[8] = {};  // by row of the state table in countries.cpp
};

}  // namespace country

#endif  // JOV_COUNTRY_COUNTRIES_H
