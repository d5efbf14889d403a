// The add-on list and its listing thread "GameDataListup".

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "base/Log.h"
#include "middleware/addon/AddonList.h"
#include "middleware/datapath/Gdat.h"
#include "middleware/fileload/FileLoadManager.h"
#include "runtime/system/SysAccessors.h"
#include "sources/kernel/Kernel.h"
#include "sources/kernel/KernelFile.h"

namespace {

// What the listing learned about one add-on. The flags are set in the order mounted, infoRead,
// infoParsed, hasArchives, so an add-on whose text fails stays mounted but has no archives
// scanned.
struct AddonRecord {
  bool mounted = false;
  bool infoRead = false;
  bool infoParsed = false;
  int32_t readStatus = 0;
  AddonInfo info;
  char subFolder[16] = {};
  bool hasArchives = false;
  int32_t number = 0;
  char mountName[20] = {};
};

// A list's state moves from idle to listing to complete and not back, so another listing needs a
// new list.
constexpr int32_t kStateIdle = 0;
constexpr int32_t kStateListing = 2;
constexpr int32_t kStateComplete = 3;

struct AddonListWork {
  AddonRecord records[kAddonMax + 1];  // record 0 is not used
  std::atomic<int32_t> state{kStateIdle};
  int32_t threadId = -1;
  int32_t priority = 184;
  int32_t affinity = 0x70000;
  std::atomic<bool> stopRequest{false};
};

// Held while the list is created, started or deleted. The accessors do not take it: call them
// after addonListIsComplete answers true and not across addonListStopAndFree.
std::mutex gListMutex;
AddonListWork* gList = nullptr;

// Shared check of the accessors: null while no list exists and for numbers outside 1 to 256.
const AddonRecord* record(int32_t n) {
  if (gList == nullptr || n < 1 || n > kAddonMax) return nullptr;
  return &gList->records[n];
}

// Reads add-on n's information text and, when it parses, registers the add-on's files.
void listOne(AddonListWork& list, int32_t n) {
  char mountName[20];
  fsoGetAddonMountName(mountName, sizeof mountName, n);
  if (gdatMountAddon(n) != 0) return;
  AddonRecord& rec = list.records[n];
  char subFolder[16] = {};
  // The result is not needed: when no text is found, subFolder stays empty and the reader is given
  // the root path, so the read decides the outcome.
  addonFindInfoFile(n, subFolder, sizeof subFolder, mountName);
  rec.mounted = true;
  rec.hasArchives = false;
  rec.number = n;
  std::snprintf(rec.subFolder, sizeof rec.subFolder, "%s", subFolder);
  std::snprintf(rec.mountName, sizeof rec.mountName, "%s", mountName);

  // For n = 7 the file name is DLC007.txt.
  char path[128];
  if (subFolder[0] != '\0')
    std::snprintf(path, sizeof path, "addcont0:%s/%s/%s%03d%s", mountName, subFolder, "DLC", n, ".txt");
  else
    std::snprintf(path, sizeof path, "addcont0:%s/%s%03d%s", mountName, "DLC", n, ".txt");
  DLCRead reader;
  // A refused start leaves the add-on mounted, with infoRead false and readStatus 0.
  if (!reader.Start(n, path)) return;
  int32_t status;
  while ((status = reader.Run()) >= 0 && status <= 2) kernelDelayThread(100);
  rec.readStatus = status;
  if (status != 3) {
    rec.infoRead = rec.infoParsed = false;
    QV_LOG_WARN("addon: the information text of add-on %d could not be read", n);
    return;
  }
  rec.infoRead = true;
  // addonParseInfo takes a zero-terminated string while the reader gives a pointer and a size; the
  // copy supplies the terminator.
  std::string text(reinterpret_cast<const char*>(reader.data()), reader.size());
  rec.infoParsed = addonParseInfo(n, text.c_str()) == 1;
  if (!rec.infoParsed) {
    QV_LOG_WARN("addon: the information text of add-on %d is not valid", n);
    return;
  }
  if (gdatMountAddon(n) == 0) rec.hasArchives = gdatScanAddons("", n, mountName);
}

// The argument block holds the list's pointer, not the list. A stop request is looked at only
// between add-ons, so the one in progress is finished first, and the state becomes complete even
// when the loop was cut short.
int32_t listingThread(uint32_t argSize, void* argBlock) {
  (void)argSize;
  AddonListWork* list = *static_cast<AddonListWork**>(argBlock);
  for (int32_t n = 1; n <= kAddonMax && !list->stopRequest.load(); ++n) listOne(*list, n);
  // Stored after the last record is written, so a thread that sees the complete state also sees
  // the finished records.
  list->state.store(kStateComplete);
  return 0;
}

}  // namespace

bool addonListStart(const AddonListThreadParams* params) {
  std::lock_guard<std::mutex> lock(gListMutex);
  if (gList == nullptr) gList = new (std::nothrow) AddonListWork();
  if (gList == nullptr || gList->state.load() != kStateIdle) return false;
  for (AddonRecord& r : gList->records) r = AddonRecord{};
  const AddonListThreadParams p = params != nullptr ? *params : AddonListThreadParams{};
  gList->priority = p.priority;
  gList->affinity = p.affinity;
  gList->stopRequest.store(false);
  // Set before the thread starts: set afterwards, it could overwrite the thread's own complete
  // state, and addonListStopAndFree would wait forever.
  gList->state.store(kStateListing);
  gList->threadId =
      kernelCreateThread("GameDataListup", listingThread, p.priority, 0x10000, 0, p.affinity, nullptr);
  AddonListWork* self = gList;
  if (gList->threadId < 0 || kernelStartThread(gList->threadId, sizeof self, &self) != 0) {
    // Nothing will list: the list counts as complete and empty, so nobody waits for it.
    QV_LOG_ERROR("addon: the listing thread cannot start; no add-on is used");
    // A later addonListStart is refused as well until addonListStopAndFree has removed this list.
    gList->state.store(kStateComplete);
    return false;
  }
  return true;
}

bool addonListIsComplete() { return gList != nullptr && gList->state.load() == kStateComplete; }

bool addonListExists() { return gList != nullptr; }

// The lock is held to pick up the pointer and again to delete, but not during the wait. The join
// is needed besides the state check because the thread stores the complete state before it
// returns. The file table is cleared even when there is no list.
void addonListStopAndFree() {
  AddonListWork* list;
  {
    std::lock_guard<std::mutex> lock(gListMutex);
    list = gList;
  }
  if (list != nullptr) {
    list->stopRequest.store(true);
    while (list->state.load() == kStateListing) kernelDelayThread(100);
    if (list->threadId >= 0) kernelJoinThread(list->threadId, nullptr);
    std::lock_guard<std::mutex> lock(gListMutex);
    delete gList;
    gList = nullptr;
  }
  gdatClearTable();
}

// Also true for a mounted add-on whose text could not be read or parsed.
bool addonIsMounted(int32_t n) {
  const AddonRecord* r = record(n);
  return r != nullptr && r->mounted;
}

bool addonIsInfoUsable(int32_t n) {
  const AddonRecord* r = record(n);
  return r != nullptr && r->infoRead && r->infoParsed;
}

// The number parsed from the text, not the slot n; 0 until a text has parsed.
int32_t addonGetInfoNumber(int32_t n) {
  const AddonRecord* r = record(n);
  return r != nullptr ? r->info.number : 0;
}

// 3 after a successful read; 0 also stands for an add-on that did not mount or has not been tried
// yet.
int32_t addonGetReadStatus(int32_t n) {
  const AddonRecord* r = record(n);
  return r != nullptr ? r->readStatus : 0;
}

// The pointer leads into the record, so it lasts until the list is freed or addonParseInfo
// replaces the info. Without a parsed text the name is an empty string, not null.
const char* addonGetName(int32_t n) {
  const AddonRecord* r = record(n);
  return r != nullptr ? r->info.name.c_str() : nullptr;
}

const char* addonGetDescription(int32_t n) {
  const AddonRecord* r = record(n);
  return r != nullptr ? r->info.description.c_str() : nullptr;
}

bool addonHasDescription(int32_t n) {
  const AddonRecord* r = record(n);
  return r != nullptr && !r->info.description.empty();
}

int32_t addonGetLineCount(int32_t n) {
  const AddonRecord* r = record(n);
  return r != nullptr ? static_cast<int32_t>(r->info.lines.size()) : 0;
}

const char* addonGetLine(int32_t n, int32_t j) {
  const AddonRecord* r = record(n);
  if (r == nullptr || j < 0 || j >= static_cast<int32_t>(r->info.lines.size())) return nullptr;
  return r->info.lines[static_cast<size_t>(j)].c_str();
}

bool addonHasArchives(int32_t n) {
  const AddonRecord* r = record(n);
  return r != nullptr && r->hasArchives;
}

const char* addonGetMountName(int32_t n) {
  const AddonRecord* r = record(n);
  return r != nullptr && r->mounted ? r->mountName : nullptr;
}

// Parses into a local first, so a refused text leaves the record's earlier info as it was.
int32_t addonParseInfo(int32_t n, const char* text) {
  if (gList == nullptr || n < 1 || n > kAddonMax || text == nullptr) return 0;
  AddonInfo info;
  if (!addonParseInfoText(text, info)) return 0;
  gList->records[n].info = std::move(info);
  return 1;
}

// subFolder is cleared first, so it is empty both for a text at the root and for no text at all;
// only the return value tells the two apart.
bool addonFindInfoFile(int32_t n, char* subFolder, size_t subFolderSize, const char* mountName) {
  if (subFolder != nullptr && subFolderSize > 0) subFolder[0] = '\0';
  if (mountName == nullptr) return false;
  char path[160];
  KernelFileStat stat{};
  for (int32_t i = 0; i < sysGetAddonFolderCount(); ++i) {
    const char* folder = sysGetAddonFolder(i);
    if (folder == nullptr) continue;
    std::snprintf(path, sizeof path, "addcont0:%s/%s/%s%03d%s", mountName, folder, "DLC", n, ".txt");
    if (kernelGetFileStat(path, &stat) != 0) continue;
    if (subFolder != nullptr && subFolderSize > 0)
      std::snprintf(subFolder, std::min<size_t>(subFolderSize, 16), "%s", folder);
    return true;
  }
  std::snprintf(path, sizeof path, "addcont0:%s/%s%03d%s", mountName, "DLC", n, ".txt");
  return kernelGetFileStat(path, &stat) == 0;
}
