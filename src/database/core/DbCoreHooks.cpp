// The hook records later code fills. Apart from the default services so that readers of the tables
// (qvtool, the fuzz target) do not pull in the file manager and the graphics behind them.

#include "database/core/DbCoreHooks.h"

#include <mutex>
#include <set>
#include <string>

#include "base/Log.h"

namespace {

DbStateHooks gState;
DbAnimHooks gAnim;
DbUiHooks gUi;
DbBattlePartHooks gBattle;
DbScriptHooks gScripts;

std::mutex gMissingLock;
std::set<std::string>& missingLogged() {
  static std::set<std::string> names;
  return names;
}

}  // namespace

void dbSetStateHooks(const DbStateHooks& hooks) { gState = hooks; }
void dbSetAnimHooks(const DbAnimHooks& hooks) { gAnim = hooks; }
void dbSetUiHooks(const DbUiHooks& hooks) { gUi = hooks; }
void dbSetBattlePartHooks(const DbBattlePartHooks& hooks) { gBattle = hooks; }
void dbSetScriptHooks(const DbScriptHooks& hooks) { gScripts = hooks; }
const DbStateHooks& dbStateHooks() { return gState; }
const DbAnimHooks& dbAnimHooks() { return gAnim; }
const DbUiHooks& dbUiHooks() { return gUi; }
const DbBattlePartHooks& dbBattlePartHooks() { return gBattle; }
const DbScriptHooks& dbScriptHooks() { return gScripts; }

bool dbHookMissing(const char* what) {
  std::lock_guard<std::mutex> lock(gMissingLock);
  if (!missingLogged().insert(what != nullptr ? what : "?").second) return false;
  QV_LOG_WARN("database: nothing is registered for %s yet; going on without it", what);
  return true;
}

void dbHookMissingReset() {
  std::lock_guard<std::mutex> lock(gMissingLock);
  missingLogged().clear();
}
