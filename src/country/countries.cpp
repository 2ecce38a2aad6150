// Callsign to entity: a prefix tree of the aliases, a hash of the exact
// calls, the portable forms (portable.h) and the state of a callbook record
// (see countries.h).
#include "countries.h"

#include <cstring>
#include <utility>

#include "portable.h"

namespace country {

namespace {

// Index in a node's next[], or -1 for a character no alias holds.
int Letter(char c) {
  // Digits take slots 0 to 9, letters 10 to 35 and '/' 36, so K gives 20. Lower case gives -1,
  // which is why Lookup raises the call first.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return 10 + (c - 'A');
  if (c == '/') return 36;
  return -1;
}

// The entities that a US record's state gives, by DXCC number and, for a
// file without numbers, by primary prefix; the last row serves every other state.
struct StateEntity {
  const char *state;
  int dxcc;
  const char *prefix;
};
// ByState takes the last row without comparing its code, so that row must stay last. The array
// stateEntities_ in the class has one slot for each row, so a new row needs a larger array there.
const StateEntity kStateEntities[] = {
    {"HI", 110, "KH6"}, {"AK", 6, "KL"},  {"PR", 202, "KP4"}, {"VI", 285, "KP2"},
    {"GU", 103, "KH2"}, {"AS", 9, "KH8"}, {"MP", 166, "KH0"}, {"", 291, "K"},
};
constexpr int kStateRows = sizeof kStateEntities / sizeof kStateEntities[0];

}  // namespace

// The keys of exact_ and the entity pointers point into file_, so file_ must not change once this
// constructor has run.
Countries::Countries(CountryFile file) : file_(std::move(file)) {
  size_t exactCount = 0;
  for (const Alias &alias : file_.aliases) exactCount += alias.exact;
  exact_.reserve(exactCount);
  // Room for the root and about two nodes per prefix alias; this is only an estimate, and the
  // vector may still grow.
  nodes_.reserve(2 * (file_.aliases.size() - exactCount) + 1);
  nodes_.emplace_back();
  // In next[], 0 means no child: the root has index 0 and is nobody's child.
  nodes_[0].next.fill(0);
  nodes_[0].alias[0] = nodes_[0].alias[1] = -1;
  for (int i = 0; i < (int)file_.aliases.size(); ++i) {
    if (file_.aliases[i].exact)
      AddExact(i);
    else
      AddPrefix(i);
  }
  // Found once here, so that a lookup by state needs no search. A row whose entity the file lacks
  // stays null.
  for (int row = 0; row < kStateRows; ++row)
    stateEntities_[row] = StateEntityOf(kStateEntities[row].dxcc, kStateEntities[row].prefix);
}

// Every entity counts: an entity counted only in some contests is preferred
// (it is the narrower answer; the same call may stand under its parent as
// well), else the first in file order. DXCC: the first of the others.
void Countries::Prefer(int32_t slot[2], int candidate) const {
  // If an ordinary alias 5 is followed by a wae alias 9 for the same text, kEveryEntity ends at 9
  // and kDxcc at 5. Between two of the same kind the earlier stays.
  const bool wae = file_.entities[file_.aliases[candidate].entity].wae;
  if (slot[kEveryEntity] < 0 ||
      (wae && !file_.entities[file_.aliases[slot[kEveryEntity]].entity].wae))
    slot[kEveryEntity] = candidate;
  if (!wae && slot[kDxcc] < 0) slot[kDxcc] = candidate;
}

void Countries::AddPrefix(int aliasIndex) {
  int32_t node = 0;
  for (char c : file_.aliases[aliasIndex].text) {
    const int letter = Letter(c);
    if (letter < 0) return;  // no call reaches it
    if (nodes_[node].next[letter] == 0) {
      // The size before emplace_back is the index of the new node. Nodes are addressed by index
      // because growth may move them all, which would leave a held reference dangling.
      nodes_[node].next[letter] = (int32_t)nodes_.size();
      nodes_.emplace_back();
      nodes_.back().next.fill(0);
      nodes_.back().alias[0] = nodes_.back().alias[1] = -1;
    }
    node = nodes_[node].next[letter];
  }
  Prefer(nodes_[node].alias, aliasIndex);
}

void Countries::AddExact(int aliasIndex) {
  // The key views the alias's own text in file_. A repeated call keeps its first key, and Prefer
  // settles which alias fills each slot.
  auto [it, added] = exact_.try_emplace(file_.aliases[aliasIndex].text, Exact{{-1, -1}});
  Prefer(it->second.alias, aliasIndex);
}

// With aliases K and KH6, KH6ABC notes K, passes H without an alias, notes KH6 and stops where A
// has no child. Under kDxcc a node holding only a wae alias reads -1, so the shorter alias stands.
int Countries::LongestAlias(std::string_view text, Count count) const {
  int best = -1;
  int32_t node = 0;
  for (char c : text) {
    const int letter = Letter(c);
    if (letter < 0) break;
    node = nodes_[node].next[letter];
    if (node == 0) break;
    if (nodes_[node].alias[count] >= 0) best = nodes_[node].alias[count];
  }
  return best;
}

int Countries::ExactAlias(std::string_view call, Count count) const {
  auto it = exact_.find(call);
  return it == exact_.end() ? -1 : it->second.alias[count];
}

Answer Countries::FromAlias(int alias) const {
  if (alias < 0) return {};
  const Alias &a = file_.aliases[alias];
  return {&file_.entities[a.entity], a.place};
}

// stateDecides is only ever cleared here, so the caller must set it to true first.
Answer Countries::ResolveCall(std::string_view call, Count count, bool &stateDecides) const {
  const int exact = ExactAlias(call, count);
  if (exact >= 0) return FromAlias(exact);
  const PortableCall portable = ReadPortable(call);
  if (portable.mobile) stateDecides = false;
  // A count of 0 means that the call had only slashes or too many parts.
  if (portable.mobile || portable.count == 0) return {};
  if (portable.prefixPart >= 0) {
    stateDecides = false;
    return FromAlias(LongestAlias(portable.parts[portable.prefixPart], count));
  }
  const std::string_view home = portable.parts[portable.home];
  // The whole call missed its exact entry, but W1AW/P can still find one for W1AW.
  int alias = ExactAlias(home, count);
  if (alias < 0) alias = LongestAlias(home, count);
  const Answer answer = FromAlias(alias);
  return portable.area ? InArea(answer, home, portable.area, count) : answer;
}

Answer Countries::InArea(Answer answer, std::string_view home, char area, Count count) const {
  const size_t digit = home.find_last_of("0123456789");
  if (!answer.entity || digit == std::string_view::npos) return answer;
  // Lookup has limited the call to kLongestCall and home is a part of it, so the copy fits. The
  // view below carries the length, so no terminator is needed.
  char variant[kLongestCall + 1];
  std::memcpy(variant, home.data(), home.size());
  variant[digit] = area;
  const int alias = LongestAlias(std::string_view(variant, home.size()), count);
  if (alias >= 0 && &file_.entities[file_.aliases[alias].entity] == answer.entity) {
    // Only the zones move with the area; continent, coordinates and UTC offset stay those of the
    // home call's alias.
    answer.place.cq = file_.aliases[alias].place.cq;
    answer.place.itu = file_.aliases[alias].place.itu;
  }
  return answer;
}

const Entity *Countries::StateEntityOf(int dxcc, const char *prefix) const {
  // The number is tried over the whole file before any prefix, so a later match by number beats an
  // earlier one by prefix.
  for (const Entity &entity : file_.entities)
    if (!entity.wae && entity.dxcc == dxcc) return &entity;
  for (const Entity &entity : file_.entities)
    if (!entity.wae && entity.prefix == prefix) return &entity;
  return nullptr;
}

Answer Countries::ByState(Answer answer, std::string_view state) const {
  auto same = [state](const char *code) {
    if (state.size() != std::strlen(code)) return false;
    // Clearing bit 0x20 turns a lower-case letter into its capital, so "hi" matches HI.
    for (size_t i = 0; i < state.size(); ++i)
      if ((state[i] & ~0x20) != code[i]) return false;
    return true;
  };
  int row = 0;
  while (row < kStateRows - 1 && !same(kStateEntities[row].state)) ++row;
  const Entity *entity = stateEntities_[row];
  if (!entity || entity == answer.entity) return answer;
  return {entity, entity->place};
}

Answer Countries::Lookup(std::string_view call, Count count, std::string_view state) const {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!call.empty() && blank(call.front())) call.remove_prefix(1);
  while (!call.empty() && blank(call.back())) call.remove_suffix(1);
  while (!state.empty() && blank(state.front())) state.remove_prefix(1);
  while (!state.empty() && blank(state.back())) state.remove_suffix(1);
  // Measured after trimming, so blanks do not count; this check also keeps the copy below inside
  // upper.
  if (call.empty() || call.size() > kLongestCall) return {};
  char upper[kLongestCall];
  for (size_t i = 0; i < call.size(); ++i) {
    const char c = call[i];
    upper[i] = c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
  }
  bool stateDecides = true;
  Answer answer = ResolveCall(std::string_view(upper, call.size()), count, stateDecides);
  if (stateDecides && !state.empty()) answer = ByState(answer, state);
  return answer;
}

}  // namespace country
