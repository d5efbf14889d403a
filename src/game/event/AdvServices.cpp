/*
 * Binds the event runtime to the layers below it through one record of function pointers. The
 * small functions in the unnamed namespace adapt calls whose signature or result differs from the
 * record's members, and the other members point straight at the library functions. A constant
 * default record is built once, and the working record starts as a copy of it. Event code calls
 * through advServices(), while advSetServices() overwrites the working record member by member, so
 * a partly filled replacement still leaves no member without a function.
 */
#include "game/event/AdvServices.h"

#include "database/state/DbDecision.h"
#include "database/state/DbMissions.h"
#include "database/state/DbSaveImage.h"
#include "game/core/GameCore.h"
#include "game/event/AdvEventCursor.h"
#include "game/event/AdvResource.h"
#include "graphics/sprite/SpriteParam.h"
#include "graphics/texture/TexturePool.h"
#include "middleware/fileload/FileLoadManager.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/memory/UserHeap.h"
#include "runtime/trophy/Trophy.h"
#include "script/loader/Stcm2Loader.h"
#include "script/vm/Stcm2Image.h"
#include "ui/font/FuzFont.h"
#include "ui/font/WndFont.h"

namespace {

// One step of a walk over the applying rules. The cursor holds the rule found last, so it must
// point at null before the first call and be handed back unchanged with the same kind and key.
// With two applying rules the calls return the first result, the second result, then null.
const uint8_t* advDataRuleWalk(int32_t kind, int32_t key, const void** cursor) {
  const auto after = static_cast<DbRule>(*cursor);
  const DbRule rule = after == nullptr ? dbRunDecision(kind, key, 0) : dbRunDecisionFrom(kind, key, 0, after);
  *cursor = rule;
  return rule == nullptr ? nullptr : dbDecisionGetResult(rule);
}

bool advScriptHasEntry(Stcm2LoaderSlot* slot, const char* label) {
  const Stcm2Image* image = stcm2LoaderGetImage(slot);
  // findExport gives an index, so 0 is a valid find and only a negative value means the label is
  // absent. A slot with no image yet answers false rather than failing.
  return image != nullptr && image->findExport(label) >= 0;
}

// Achievements go to the store only while the trophy object exists.
bool advUnlockTrophy(int32_t id) { return trophyGet() != nullptr && trophyUnlock(id) == 0; }

void advMissionGoals() { dbUpdateMissionEventGoals(); }

// Pairs with advAllocResourceHigh: blocks taken there come back here, while heapAlloc and heapFree
// form a separate pair on userMalloc and userFree.
int advFreeResource(void* block) { return mlMemory::FreeResource(block); }
void* advAllocResourceHigh(size_t bytes, const char* name) { return mlMemory::AllocResourceHigh(bytes, name); }

// The installed test comes first so that an empty slot reports 0 pages, and a caller looping over
// the pages does nothing.
int32_t advFontPages(int32_t slot) { return wndFontIsInstalled(slot) ? wndFontGetAtlasCount(slot) : 0; }

// The system font's file stays with slot 0; the slot borrows it and never frees it.
bool advFontFromSystem(int32_t slot) {
  const CFuzFont* system = wndFontGet(0);
  // With no font in slot 0 the target slot is left untouched and the caller gets false.
  if (system == nullptr) return false;
  const FfuFont& file = system->File();
  // Passes slot 0's own data pointer and size, so slot 0 has to keep its font for as long as this
  // slot uses it. The atlas is square: the same side is given for width and height.
  return wndFontInstall(slot, file.data, file.size, kAdvFontAtlasSide, kAdvFontAtlasSide, kAdvFontPages);
}

TextureRecord* advTextureLoad(int32_t archive, const char* path, int32_t priority) {
  return gptLoadTid(archive, path, nullptr, priority, false, false, false);
}

// The outputs are written only when the texture is ready. On false they keep whatever the caller
// had in them, so the result must be tested before the sizes are used.
bool advTextureSize(const TextureRecord* record, int32_t* width, int32_t* height) {
  if (advTexReadyCode(record) != kTexReadyDone) return false;
  *width = gptGetWidth(record);
  *height = gptGetHeight(record);
  return true;
}

// The braces start every pointer at null, so a member added to the record needs a line here as
// well as one in advSetServices; otherwise its default stays null and calling it would crash.
AdvServices advMakeDefaults() {
  AdvServices s{};
  s.scriptLoad = stcm2LoaderLoad;
  s.scriptSetRunFlags = stcm2LoaderSetRunFlags;
  s.scriptPauseSounds = stcm2LoaderPauseSounds;
  s.scriptStopSounds = stcm2LoaderStopSounds;
  s.scriptIsSettled = stcm2LoaderIsSettled;
  s.scriptIsFailed = stcm2LoaderIsFailed;
  s.scriptHasEntry = advScriptHasEntry;
  s.scriptIsFinished = stcm2LoaderIsFinished;
  s.scriptStartThread = stcm2LoaderStartThread;
  s.scriptRelease = stcm2LoaderRelease;
  s.ruleWalk = advDataRuleWalk;
  s.missionGoals = advMissionGoals;
  s.setEventFlag = dbSetEventFlag;
  s.unlockAchievement = advUnlockTrophy;
  s.getSceneMode = gameCoreGetSceneMode;
  s.setSceneMode = gameCoreSetSceneMode;
  s.saveCamera = gameCoreSaveCamera;
  s.restoreCamera = gameCoreRestoreCamera;
  s.saveLights = gameCoreSaveLights;
  s.restoreLights = gameCoreRestoreLights;
  s.fileSize = fsoGetFileSize;
  s.fileLoad = fsoLoad;
  s.fileIsLoading = fsoIsLoading;
  // The record's member takes only the request, so this lambda supplies the second argument of
  // fsoRelease, the same for every cancel.
  s.fileCancel = [](FileLoadRequest* request) { fsoRelease(request, true); };
  s.heapAlloc = userMalloc;
  s.heapFree = userFree;
  s.resourceAllocHigh = advAllocResourceHigh;
  s.resourceFree = advFreeResource;
  s.fontLoad = wndInstFontLoad;
  s.fontIsLoading = wndFontIsLoading;
  s.fontPages = advFontPages;
  s.fontAtlas = wndFontGetAtlas;
  s.fontFromSystem = advFontFromSystem;
  s.fontUnload = wndInstFontUnload;
  s.textureLoad = advTextureLoad;
  s.textureReady = advTexReadyCode;
  s.textureRelease = gptRelease;
  s.textureSize = advTextureSize;
  s.cursorInit = advEventCursorInit;
  s.cursorIsReady = advEventCursorIsReady;
  s.cursorRelease = advEventCursorRelease;
  return s;
}

// Must stay above the working record: objects in one source file are initialized in order of
// definition, and the copy below needs this one already filled.
const AdvServices g_advDefaults = advMakeDefaults();
AdvServices g_advServices = g_advDefaults;

// All three arguments share one deduced type, so pairing members of different signatures does not
// compile. Members with the same signature, such as scriptIsSettled and scriptIsFailed, can be
// swapped without an error, so check the names on each line.
template <typename Fn>
void advTake(Fn& into, Fn given, Fn fallback) {
  into = given != nullptr ? given : fallback;
}

}  // namespace

// Returns a reference to the one working record, so a reference kept by a caller sees later
// replacements as well.
const AdvServices& advServices() { return g_advServices; }
const AdvServices& advDefaultServices() { return g_advDefaults; }

// Only the pointers are copied, so the caller's record may go away afterwards, but the functions
// in it must stay callable. A null member takes the default and not the function set by an earlier
// call: after one record that sets only fileLoad and a second that sets only heapAlloc, fileLoad
// is the default again.
void advSetServices(const AdvServices* services) {
  if (services == nullptr) {
    g_advServices = g_advDefaults;
    return;
  }
  const AdvServices& d = g_advDefaults;
  AdvServices& s = g_advServices;
  advTake(s.scriptLoad, services->scriptLoad, d.scriptLoad);
  advTake(s.scriptIsSettled, services->scriptIsSettled, d.scriptIsSettled);
  advTake(s.scriptIsFailed, services->scriptIsFailed, d.scriptIsFailed);
  advTake(s.scriptHasEntry, services->scriptHasEntry, d.scriptHasEntry);
  advTake(s.scriptIsFinished, services->scriptIsFinished, d.scriptIsFinished);
  advTake(s.scriptStartThread, services->scriptStartThread, d.scriptStartThread);
  advTake(s.scriptRelease, services->scriptRelease, d.scriptRelease);
  advTake(s.ruleWalk, services->ruleWalk, d.ruleWalk);
  advTake(s.missionGoals, services->missionGoals, d.missionGoals);
  advTake(s.setEventFlag, services->setEventFlag, d.setEventFlag);
  advTake(s.unlockAchievement, services->unlockAchievement, d.unlockAchievement);
  advTake(s.getSceneMode, services->getSceneMode, d.getSceneMode);
  advTake(s.setSceneMode, services->setSceneMode, d.setSceneMode);
  advTake(s.saveCamera, services->saveCamera, d.saveCamera);
  advTake(s.restoreCamera, services->restoreCamera, d.restoreCamera);
  advTake(s.saveLights, services->saveLights, d.saveLights);
  advTake(s.restoreLights, services->restoreLights, d.restoreLights);
  advTake(s.fileSize, services->fileSize, d.fileSize);
  advTake(s.fileLoad, services->fileLoad, d.fileLoad);
  advTake(s.fileIsLoading, services->fileIsLoading, d.fileIsLoading);
  advTake(s.fileCancel, services->fileCancel, d.fileCancel);
  advTake(s.heapAlloc, services->heapAlloc, d.heapAlloc);
  advTake(s.heapFree, services->heapFree, d.heapFree);
  advTake(s.resourceAllocHigh, services->resourceAllocHigh, d.resourceAllocHigh);
  advTake(s.resourceFree, services->resourceFree, d.resourceFree);
  advTake(s.fontLoad, services->fontLoad, d.fontLoad);
  advTake(s.fontIsLoading, services->fontIsLoading, d.fontIsLoading);
  advTake(s.fontPages, services->fontPages, d.fontPages);
  advTake(s.fontAtlas, services->fontAtlas, d.fontAtlas);
  advTake(s.fontFromSystem, services->fontFromSystem, d.fontFromSystem);
  advTake(s.fontUnload, services->fontUnload, d.fontUnload);
  advTake(s.textureLoad, services->textureLoad, d.textureLoad);
  advTake(s.textureReady, services->textureReady, d.textureReady);
  advTake(s.textureRelease, services->textureRelease, d.textureRelease);
  // The order of these lines does not matter, since each member is taken on its own. What matters
  // is that each member has a line: one left out would keep the function from an earlier
  // replacement.
  advTake(s.scriptSetRunFlags, services->scriptSetRunFlags, d.scriptSetRunFlags);
  advTake(s.scriptPauseSounds, services->scriptPauseSounds, d.scriptPauseSounds);
  advTake(s.scriptStopSounds, services->scriptStopSounds, d.scriptStopSounds);
  advTake(s.textureSize, services->textureSize, d.textureSize);
  advTake(s.cursorInit, services->cursorInit, d.cursorInit);
  advTake(s.cursorIsReady, services->cursorIsReady, d.cursorIsReady);
  advTake(s.cursorRelease, services->cursorRelease, d.cursorRelease);
}
