/*
 * Reads a line-based text describing one battle action into a BattleCase, and runs such a case
 * through the battle arithmetic, printing every pass and the totals. parseBattleCase splits the
 * text into words and hands each statement to a Parser, which fills a private case and stops at
 * the first error. runBattleCase lays the units and the skill out as raw records, installs a
 * battle source whose callbacks read g_run, and drives the rbCalc calls from create to destroy.
 * Since g_run and the battle source are global, runs must not overlap.
 */
#include "BattleCase.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

#include "database/state/DbActionResult.h"
#include "database/state/DbChara.h"
#include "database/tables/DbField.h"
#include "game/battle/RbCalc.h"
#include "game/battle/RpgBattleList.h"
#include "game/rpg/BattleParam.h"
#include "game/rpg/RpgUnit.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/util/NodeList.h"
#include "runtime/util/Random.h"

namespace qvtools {
namespace {

constexpr uint32_t kSkillRecordSize = 272;
constexpr uint32_t kCharaRecordSize = 1528;

// Special numbers come from the skill's id (with attack kind 6): the first id of each number.
constexpr int32_t kSpecialSkillIds[13] = {0, 7001, 7002, 7004, 7005, 7006, 7007, 7008, 7009, 7010, 7011, 7012, 7013};

// Takes decimal or 0x hexadecimal with an optional leading minus, so "-0x10" gives -16. The whole
// token must be digits: an empty one, a bare "0x" or "+5" fails. *out is written only on success.
bool parseNumber(const std::string& token, int32_t* out) {
  const char* p = token.c_str();
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  }
  int base = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  }
  if (*p == '\0') return false;
  int64_t value = 0;
  for (; *p != '\0'; ++p) {
    int digit = -1;
    if (*p >= '0' && *p <= '9') digit = *p - '0';
    if (base == 16 && *p >= 'a' && *p <= 'f') digit = *p - 'a' + 10;
    if (base == 16 && *p >= 'A' && *p <= 'F') digit = *p - 'A' + 10;
    if (digit < 0) return false;
    value = value * base + digit;
    // Checked after each digit, so the 64-bit value cannot overflow however long the token is.
    // 0x80000000 itself passes here because with a minus it is INT32_MIN; without one the range
    // test below refuses it.
    if (value > 0x80000000LL) return false;
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return false;
  *out = static_cast<int32_t>(value);
  return true;
}

// Each statement handler returns false on the first problem, after fail() has stored the line and
// the reason. A failed handler may leave the case partly changed, so the caller must throw the
// case away on failure.
class Parser {
 public:
  Parser(BattleCase* out, BattleCaseError* error) : c_(out), error_(error) {}

  // The list must hold at least one word, since t[0] picks the handler. Only a pointer to it is
  // kept for the helpers, so it is valid just for this call.
  bool statement(int32_t line, const std::vector<std::string>& t) {
    line_ = line;
    tokens_ = &t;
    const std::string& word = t[0];
    if (word == "battle") return battle();
    if (word == "unit") return unit();
    if (word == "hp" || word == "sp") return pool(word == "hp");
    if (word == "param") return param();
    if (word == "ability") return ability();
    if (word == "status") return status();
    if (word == "attacks") return attacks();
    if (word == "skill") return skill();
    if (word == "skillstatus") return skillStatus();
    if (word == "combo") return number(1, &c_->combo, 0, 999999999, "combo") && count(2);
    if (word == "groupboost") return number(1, &c_->groupBoost, -1000000, 1000000, "group boost") && count(2);
    if (word == "action") return action();
    return fail("unknown statement '" + word + "'");
  }

  // Makes the checks that need the whole text. Sides are told apart by the "player" mark, not by
  // party or enemy. A unit marked last may have others on its side only if their HP is 0, in
  // whatever order they were described.
  bool finish() {
    if (!c_->hasAction) {
      line_ = lastLine_;
      return fail("no action");
    }
    for (size_t i = 0; i < c_->units.size(); ++i) {
      const BattleCaseUnit& u = c_->units[i];
      if (!u.last) continue;
      for (size_t j = 0; j < c_->units.size(); ++j) {
        const BattleCaseUnit& v = c_->units[j];
        if (j != i && v.player == u.player && v.hp > 0) {
          // Points the error at the statement of the unit marked last, not at the end of the text.
          line_ = unitLines_[i];
          return fail("unit " + u.name + " is marked last but " + v.name + " lives on its side");
        }
      }
    }
    return true;
  }

  // Called for blank and comment lines too, so "no action" is reported on the last line of the
  // text.
  void seen(int32_t line) { lastLine_ = line; }

 private:
  const std::string& tok(size_t i) const { return (*tokens_)[i]; }
  size_t size() const { return tokens_->size(); }

  // Always returns false, so that a handler can end with "return fail(...)".
  bool fail(const std::string& reason) {
    error_->line = line_;
    error_->reason = reason;
    return false;
  }
  // n counts the statement word itself, hence n - 1 in the message: "hp" with count(3) takes 2
  // values.
  bool count(size_t n) { return size() == n || fail("'" + tok(0) + "' takes " + std::to_string(n - 1) + " values"); }
  // Both bounds are inclusive. A missing word is reported before anything is read, so this can be
  // called ahead of count(), and *out keeps its old value on failure.
  bool number(size_t i, int32_t* out, int64_t lo, int64_t hi, const char* what) {
    if (i >= size()) return fail(std::string("missing ") + what);
    int32_t v = 0;
    if (!parseNumber(tok(i), &v)) return fail(std::string("'") + tok(i) + "' is not a number");
    if (v < lo || v > hi) {
      return fail(std::string(what) + " " + std::to_string(v) + " is outside " + std::to_string(lo) + ".." +
                  std::to_string(hi));
    }
    *out = v;
    return true;
  }
  // Statements about a unit apply to the one described last. The pointer goes into the units
  // vector and is good only until the next unit is added.
  BattleCaseUnit* current() {
    if (c_->units.empty()) {
      fail("'" + tok(0) + "' before any unit");
      return nullptr;
    }
    return &c_->units.back();
  }
  int32_t findUnit(const std::string& name) const {
    for (size_t i = 0; i < c_->units.size(); ++i) {
      if (c_->units[i].name == name) return static_cast<int32_t>(i);
    }
    return -1;
  }

  // Flags are only ever switched on, so several battle lines add up.
  bool battle() {
    for (size_t i = 1; i < size(); ++i) {
      if (tok(i) == "fever") {
        c_->fever = true;
      } else if (tok(i) == "allhit") {
        c_->allHit = true;
      } else if (tok(i) == "nodamage") {
        c_->noDamage = true;
      } else {
        return fail("unknown battle flag '" + tok(i) + "'");
      }
    }
    return true;
  }

  // The unit is built aside and added only once all its marks are valid. Its line goes into
  // unitLines_ at the same time, which keeps the two lists in step.
  bool unit() {
    if (size() < 3) return fail("a unit needs a name and party or enemy");
    if (c_->units.size() >= static_cast<size_t>(kBattleCaseUnitMax)) {
      return fail("more than " + std::to_string(kBattleCaseUnitMax) + " units");
    }
    BattleCaseUnit u;
    u.name = tok(1);
    if (findUnit(u.name) >= 0) return fail("unit " + u.name + " is described twice");
    if (tok(2) == "party") {
      u.party = true;
    } else if (tok(2) != "enemy") {
      return fail("'" + tok(2) + "' is neither party nor enemy");
    }
    for (size_t i = 3; i < size(); ++i) {
      if (tok(i) == "player") {
        u.player = true;
      } else if (tok(i) == "boss") {
        u.boss = true;
      } else if (tok(i) == "guard") {
        u.guard = true;
      } else if (tok(i) == "last") {
        u.last = true;
      } else {
        return fail("unknown unit mark '" + tok(i) + "'");
      }
    }
    c_->units.push_back(u);
    unitLines_.push_back(line_);
    return true;
  }

  bool pool(bool hp) {
    BattleCaseUnit* u = current();
    if (u == nullptr || !count(3)) return false;
    int32_t cur = 0, max = 0;
    if (!number(1, &cur, 0, 99999999, "current value") || !number(2, &max, 0, 99999999, "maximum")) return false;
    if (cur > max) return fail("the current value is above the maximum");
    (hp ? u->hp : u->sp) = cur;
    (hp ? u->maxHp : u->maxSp) = max;
    // Parameters 0 and 2 are the maximum HP and SP. They are kept equal to maxHp and maxSp here
    // and in param(), so the later statement wins: "hp 50 100" followed by "param 0 80" leaves a
    // maximum of 80.
    u->params[hp ? 0 : 2] = max;
    return true;
  }

  bool param() {
    BattleCaseUnit* u = current();
    int32_t i = 0, v = 0;
    if (u == nullptr || !count(3) || !number(1, &i, 0, kBattleCaseParams - 1, "parameter") ||
        !number(2, &v, -99999999, 99999999, "value")) {
      return false;
    }
    u->params[i] = v;
    if (i == 0) u->maxHp = v;
    if (i == 2) u->maxSp = v;
    return true;
  }

  // The limits fit the 16-bit fields that fillRecord writes.
  bool ability() {
    BattleCaseUnit* u = current();
    int32_t n = 0, v = 0;
    if (u == nullptr || !count(3) || !number(1, &n, 0, 128, "ability") || !number(2, &v, -32768, 32767, "value")) {
      return false;
    }
    // Naming an ability again replaces its value and takes no new place, so it works even when the
    // unit is already full.
    for (auto& a : u->abilities) {
      if (a.first == n) {
        a.second = v;
        return true;
      }
    }
    if (u->abilities.size() >= static_cast<size_t>(kBattleCaseAbilitiesPerUnit)) {
      return fail("a unit carries at most " + std::to_string(kBattleCaseAbilitiesPerUnit) + " abilities");
    }
    u->abilities.emplace_back(n, v);
    return true;
  }

  bool status() {
    BattleCaseUnit* u = current();
    int32_t k = 0, a = 0, b = 0;
    if (u == nullptr || !count(4) || !number(1, &k, 0, kBattleCaseStatuses - 1, "status") ||
        !number(2, &a, INT32_MIN, INT32_MAX, "count") || !number(3, &b, INT32_MIN, INT32_MAX, "value")) {
      return false;
    }
    u->statusCount[k] = a;
    u->statusValue[k] = b;
    return true;
  }

  bool attacks() {
    BattleCaseUnit* u = current();
    return u != nullptr && count(2) && number(1, &u->attacks, 0, 1000, "attacks");
  }

  // Reads name and value pairs in any order, plus the bare marks "hppct" and "sppct". Each key's
  // upper limit follows the width of its field in fillSkill: 255 for a byte, 65535 for 16 bits. hp
  // and sp stop at 32767 because the top bit of their fields carries the percent mark.
  bool skill() {
    if (c_->hasSkill) return fail("a second skill");
    BattleCaseSkill& s = c_->skill;
    struct Key {
      const char* name;
      int32_t* value;
      int32_t hi;
    };
    const Key keys[] = {{"group", &s.group, 255},    {"type", &s.type, 255},      {"kind", &s.kind, 255},
                        {"element", &s.element, 255}, {"category", &s.category, 255}, {"hits", &s.hits, 65535},
                        {"power", &s.power, 65535},   {"althits", &s.altHits, 65535}, {"altpower", &s.altPower, 65535},
                        {"hp", &s.hp, 32767},         {"sp", &s.sp, 32767},        {"wait", &s.wait, 32767},
                        {"special", &s.special, 12}};
    const char* required[] = {"group", "type", "kind", "element", "category", "hits", "power"};
    bool seenKey[sizeof keys / sizeof keys[0]] = {};
    for (size_t i = 1; i < size(); ++i) {
      if (tok(i) == "hppct") {
        s.hpPercent = true;
        continue;
      }
      if (tok(i) == "sppct") {
        s.spPercent = true;
        continue;
      }
      size_t k = 0;
      while (k < sizeof keys / sizeof keys[0] && tok(i) != keys[k].name) ++k;
      if (k == sizeof keys / sizeof keys[0]) return fail("unknown skill field '" + tok(i) + "'");
      if (seenKey[k]) return fail(std::string("skill field ") + keys[k].name + " given twice");
      // Only the wait may be negative; fillSkill stores it as a signed 16-bit number.
      const int32_t lo = std::strcmp(keys[k].name, "wait") == 0 ? -32768 : 0;
      if (!number(i + 1, keys[k].value, lo, keys[k].hi, keys[k].name)) return false;
      seenKey[k] = true;
      // Steps over the value, and the loop's own increment then moves to the next key.
      ++i;
    }
    // The search has no end test, so every name in required must also be in keys.
    for (const char* r : required) {
      size_t k = 0;
      while (std::strcmp(keys[k].name, r) != 0) ++k;
      if (!seenKey[k]) return fail(std::string("the skill has no ") + r);
    }
    // fillSkill turns the special number into a skill id, and that id has its meaning only
    // together with attack kind 6.
    if (s.special != 0 && s.kind != 6) return fail("a special number needs attack kind 6");
    c_->hasSkill = true;
    return true;
  }

  bool skillStatus() {
    if (!c_->hasSkill) return fail("'skillstatus' before the skill");
    int32_t k = 0;
    BattleCaseSkill& s = c_->skill;
    // The && order matters: k is range-checked before it is used as an index in the next two
    // calls. A repeated status overwrites the earlier pair.
    return count(4) && number(1, &k, 0, kBattleCaseStatuses - 1, "status") &&
           number(2, &s.statusValue[k], INT32_MIN, INT32_MAX, "value") &&
           number(3, &s.statusChance[k], INT32_MIN, INT32_MAX, "chance");
  }

  // The units and the skill must come earlier in the text, because names are looked up at once and
  // stored as indexes. The same unit may be listed as a target more than once.
  bool action() {
    if (c_->hasAction) return fail("a second action");
    if (!c_->hasSkill) return fail("the action comes before the skill");
    if (size() < 3) return fail("an action needs an attacker and a target");
    if (size() - 2 > static_cast<size_t>(kBattleCaseTargetMax)) {
      return fail("more than " + std::to_string(kBattleCaseTargetMax) + " targets");
    }
    c_->attacker = findUnit(tok(1));
    if (c_->attacker < 0) return fail("no unit " + tok(1));
    for (size_t i = 2; i < size(); ++i) {
      BattleCaseTarget t;
      std::string name = tok(i);
      // "wolf:2" means unit wolf with facing 2. Without a colon the target keeps the facing that
      // BattleCaseTarget starts with. The name is cut at the first colon, so a unit with a colon
      // in its name cannot be targeted.
      const size_t colon = name.find(':');
      if (colon != std::string::npos) {
        const std::string facing = name.substr(colon + 1);
        name.resize(colon);
        if (facing.size() != 1 || facing[0] < '0' || facing[0] > '2') return fail("facing '" + facing + "' is not 0, 1 or 2");
        t.facing = facing[0] - '0';
      }
      t.unit = findUnit(name);
      if (t.unit < 0) return fail("no unit " + name);
      c_->targets.push_back(t);
    }
    c_->hasAction = true;
    return true;
  }

  BattleCase* c_;
  BattleCaseError* error_;
  const std::vector<std::string>* tokens_ = nullptr;
  int32_t line_ = 0;
  int32_t lastLine_ = 0;
  // The line of each unit's statement, under the same index as in c_->units.
  std::vector<int32_t> unitLines_;
};

// Formats into a 256-byte buffer, so one call adds at most 255 characters and longer text is cut.
// A formatting error adds nothing.
void appendf(std::string* out, const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n > 0) out->append(buffer, static_cast<size_t>(n < static_cast<int>(sizeof buffer) ? n : sizeof buffer - 1));
}

// Lists only the statuses that are not zero, as " 3=0x00000010", and leaves the line open for the
// caller to end.
void appendStatus(std::string* out, const RbCalcResult* r) {
  out->append(" status");
  for (int32_t k = 0; k < kBattleCaseStatuses; ++k) {
    if (r->status[k] != 0) appendf(out, " %d=0x%08x", k, r->status[k]);
  }
}

// The run's units, read by the arithmetic through the battle source.
struct Run {
  // Links the nodes inside the RpgUnit array, so that array must outlive any use of the list.
  NodeList list;
  uint16_t flags = 0;
  bool fever = false;
  const BattleCase* battleCase = nullptr;
  RpgUnit* units = nullptr;
  std::string* out = nullptr;
};
// The battle source's callbacks take no argument and so find the run here. It is null outside a
// run, and they then answer with no list, no flags and no fever.
Run* g_run = nullptr;

NodeList* runList() { return g_run != nullptr ? &g_run->list : nullptr; }
uint16_t runFlags() { return g_run != nullptr ? g_run->flags : 0; }
bool runFever() { return g_run != nullptr && g_run->fever; }

// Called back during rbCalcRunAction. Result i is matched with target i of the case, which holds
// because the targets are added in the case's order. g_run is used without a null test and must be
// set while this observer is installed.
void printPass(void*) {
  const RbCalcWork* w = rbCalcGetWork();
  for (int32_t i = 0; i < w->targetCount; ++i) {
    const RbCalcResult* r = &w->results[i];
    const BattleCaseTarget& t = g_run->battleCase->targets[static_cast<size_t>(i)];
    appendf(g_run->out, "pass %d %s flags 0x%08x hp %d sp %d wait %d element %d factor %.6f", w->pass,
            g_run->battleCase->units[static_cast<size_t>(t.unit)].name.c_str(), r->flags, r->amounts[0], r->amounts[2],
            r->amounts[4], r->element, static_cast<double>(r->elementFactor));
    appendStatus(g_run->out, r);
    g_run->out->push_back('\n');
  }
}

// Writes the unit at the record's byte offsets; whatever is not set here stays zero from the
// memset.
void fillRecord(stChara* c, const BattleCaseUnit& u, int32_t id) {
  std::memset(c, 0, sizeof *c);
  uint32_t flags = 0;
  if (u.player) flags |= kCharaPlayer;
  if (u.guard) flags |= kCharaDefending;
  dbPutU32(c, dbchara::kFlags, flags);
  dbPutU16(c, dbchara::kBossRank, u.boss ? 1 : 0);
  dbPutU16(c, dbchara::kId, static_cast<uint16_t>(id));
  dbPutU16(c, dbchara::kLevel, 1);
  dbPutU32(c, dbchara::kHp, static_cast<uint32_t>(u.hp));
  dbPutU32(c, dbchara::kSp, static_cast<uint32_t>(u.sp));
  for (int32_t k = 0; k < kBattleCaseParams; ++k) {
    dbPutU32(c, dbchara::kBaseParams + 4u * static_cast<uint32_t>(k), static_cast<uint32_t>(u.params[k]));
  }
  for (int32_t k = 0; k < kBattleCaseStatuses; ++k) {
    // Each status takes 8 bytes, the count first and then the value: status 3 has them at 24 and
    // 28 past kStatus.
    dbPutU32(c, dbchara::kStatus + 8u * static_cast<uint32_t>(k), static_cast<uint32_t>(u.statusCount[k]));
    dbPutU32(c, dbchara::kStatus + 8u * static_cast<uint32_t>(k) + 4u, static_cast<uint32_t>(u.statusValue[k]));
  }
  for (size_t i = 0; i < u.abilities.size(); ++i) {
    // Each ability takes 4 bytes, its number and then its signed value. The third one starts 8
    // past kEffects, and a value of -5 is stored as 0xFFFB.
    const uint32_t at = dbchara::kEffects + 4u * static_cast<uint32_t>(i);
    dbPutU16(c, at, static_cast<uint16_t>(u.abilities[i].first));
    dbPutU16(c, at + 2, static_cast<uint16_t>(static_cast<int16_t>(u.abilities[i].second)));
  }
}

void fillSkill(stSkill* s, const BattleCaseSkill& k) {
  std::memset(s, 0, sizeof *s);
  // An ordinary skill gets id 1, which is not among the special ids. Special 3 gets 7004, as the
  // ids skip 7003.
  dbPutU16(s, 0, static_cast<uint16_t>(k.special != 0 ? kSpecialSkillIds[k.special] : 1));
  uint8_t* raw = s->raw;
  raw[24] = static_cast<uint8_t>(k.group);
  raw[25] = static_cast<uint8_t>(k.type);
  raw[26] = static_cast<uint8_t>(k.kind);
  raw[27] = static_cast<uint8_t>(k.element);
  raw[28] = static_cast<uint8_t>(k.category);
  dbPutU16(s, 40, static_cast<uint16_t>(k.hits));
  dbPutU16(s, 42, static_cast<uint16_t>(k.power));
  dbPutU16(s, 44, static_cast<uint16_t>(k.altHits));
  dbPutU16(s, 46, static_cast<uint16_t>(k.altPower));
  // The top bit marks the amount as a percentage: 30 with "hppct" is stored as 0x801E.
  dbPutU16(s, 50, static_cast<uint16_t>(k.hp | (k.hpPercent ? 0x8000 : 0)));
  dbPutU16(s, 52, static_cast<uint16_t>(k.sp | (k.spPercent ? 0x8000 : 0)));
  dbPutU16(s, 54, static_cast<uint16_t>(static_cast<int16_t>(k.wait)));
  for (int32_t i = 0; i < kBattleCaseStatuses; ++i) {
    // Value and chance alternate from offset 60, so status 2 has them at 76 and 80.
    dbPutU32(s, 60u + 8u * static_cast<uint32_t>(i), static_cast<uint32_t>(k.statusValue[i]));
    dbPutU32(s, 64u + 8u * static_cast<uint32_t>(i), static_cast<uint32_t>(k.statusChance[i]));
  }
}

}  // namespace

// *out is replaced only when the whole text is valid. Either pointer may be null, so a null out
// merely checks the text.
bool parseBattleCase(const std::string& text, BattleCase* out, BattleCaseError* error) {
  BattleCaseError ignored;
  if (error == nullptr) error = &ignored;
  BattleCase parsed;
  Parser parser(&parsed, error);
  std::istringstream lines(text);
  std::string line;
  int32_t number = 0;
  while (std::getline(lines, line)) {
    ++number;
    parser.seen(number);
    // A # starts a comment anywhere in the line, even inside a word, so names cannot contain one.
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::vector<std::string> tokens;
    std::string word;
    while (words >> word) tokens.push_back(word);
    if (tokens.empty()) continue;
    if (!parser.statement(number, tokens)) return false;
  }
  if (!parser.finish()) return false;
  if (out != nullptr) *out = std::move(parsed);
  return true;
}

// Appends the report to *out and leaves the text already there. The attacker and target indexes
// are used unchecked, so they must be valid for battleCase.units, as they are after
// parseBattleCase. The failures all come before anything is printed.
bool runBattleCase(const BattleCase& battleCase, uint32_t seed, std::string* out, std::string* reason) {
  std::string ignored;
  if (reason == nullptr) reason = &ignored;
  if (!battleCase.hasAction || battleCase.units.empty() || out == nullptr) {
    *reason = "the case has no action";
    return false;
  }
  // Heaps that are already set up are used as they are. Only heaps set up here are released, on
  // the failure path below as well as at the end.
  const bool ownHeaps = !mlMemory::IsSetUp();
  if (ownHeaps && mlMemory::Setup(1u << 20, 64, 1u << 20, 64) != 0) {
    *reason = "the heaps cannot be set up";
    return false;
  }
  if (!rbCalcCreate()) {
    if (ownHeaps) mlMemory::Release();
    *reason = "a calculation block exists already";
    return false;
  }
  randInit(seed);

  // Two stand-ins, one a side, keep a side from counting as down to its last unit unless the case
  // says so.
  const size_t n = battleCase.units.size();
  const size_t total = n + 2;
  std::unique_ptr<stChara[]> records(new stChara[total]());
  std::unique_ptr<RpgUnit[]> units(new RpgUnit[total]());
  Run run;
  run.list.Init();
  run.flags = static_cast<uint16_t>((battleCase.allHit ? kBattleFlagHitCheckOff : 0) |
                                    (battleCase.noDamage ? kBattleFlagNoDamage : 0));
  run.fever = battleCase.fever;
  run.battleCase = &battleCase;
  run.units = units.get();
  run.out = out;
  bool sideHasLast[2] = {false, false};
  // Uses the same notion of a side as Parser::finish: the player mark.
  for (const BattleCaseUnit& u : battleCase.units) sideHasLast[u.player ? 1 : 0] |= u.last;
  for (size_t i = 0; i < total; ++i) {
    BattleCaseUnit standIn;
    const BattleCaseUnit* u = &standIn;
    if (i < n) {
      u = &battleCase.units[i];
    } else {
      const bool player = i == n + 1;
      if (sideHasLast[player ? 1 : 0]) continue;
      standIn.player = player;
      standIn.party = player;
      standIn.hp = standIn.maxHp = standIn.params[0] = 1;
    }
    fillRecord(&records[i], *u, static_cast<int32_t>(100 + i));
    RpgUnit& unit = units[i];
    unit.kind = u->party ? kRpgUnitParty : kRpgUnitEnemy;
    unit.charId = static_cast<int32_t>(100 + i);
    unit.poolIndex = static_cast<int32_t>(i);
    unit.record = &records[i];
    // For an enemy both pointers lead to the same record, so a change made through one is seen
    // through the other.
    if (!u->party) unit.recordCopy = &records[i];
    unit.attacksThisTurn = u->attacks;
    run.list.PushBack(&unit.node);
  }
  stSkill skill{};
  fillSkill(&skill, battleCase.skill);

  // Kept so that the caller's source can be put back after the run.
  RpgBattleSource previous = rpgBattleGetSource();
  RpgBattleSource source;
  source.battleList = runList;
  source.battleFlags = runFlags;
  source.feverActive = runFever;
  rpgBattleSetSource(source);
  g_run = &run;

  rbCalcBeginAction(&units[static_cast<size_t>(battleCase.attacker)], &skill);
  rbCalcSetCombo(battleCase.combo);
  rbCalcSetGroupBoost(battleCase.groupBoost);
  // Added in the case's order, because printPass and the totals below pair results with targets by
  // index.
  for (const BattleCaseTarget& t : battleCase.targets) rbCalcAddTargetFacing(&units[static_cast<size_t>(t.unit)], t.facing);
  // Seeds once more right before the run, so its random numbers do not depend on any drawn during
  // the preparation.
  randSeed(seed);
  rbCalcSetPassObserver(printPass, nullptr);
  rbCalcRunAction();
  // The observer comes off before g_run is cleared, since printPass reads g_run without testing
  // it.
  rbCalcSetPassObserver(nullptr, nullptr);
  const RbCalcWork* w = rbCalcGetWork();
  for (int32_t i = 0; i < w->targetCount; ++i) {
    const RbCalcResult* r = &w->results[i];
    appendf(out, "total %s flags 0x%08x hp %d sp %d wait %d",
            battleCase.units[static_cast<size_t>(battleCase.targets[static_cast<size_t>(i)].unit)].name.c_str(), r->flags,
            r->amounts[0], r->amounts[2], r->amounts[4]);
    appendStatus(out, r);
    out->push_back('\n');
  }
  appendf(out, "self flags 0x%08x hp %d\n", w->selfResult.flags, w->selfResult.amounts[0]);
  rbCalcEndAction();
  // Still reads the work block after the action has ended, so rbCalcDestroy must come later.
  appendf(out, "action combo %d hits %d chain %" PRId64 " damage %" PRId64 "\n", rbCalcGetCombo(), w->hitsLanded,
          rbCalcGetChainDamage(), rbCalcGetActionDamage());

  // Undoes the setup before the local units and records go away: the callbacks lose the run, the
  // former source returns, and the calculation block goes before the heaps, having been created
  // after them.
  g_run = nullptr;
  rpgBattleSetSource(previous);
  rbCalcDestroy();
  if (ownHeaps) mlMemory::Release();
  return true;
}

}  // namespace qvtools
