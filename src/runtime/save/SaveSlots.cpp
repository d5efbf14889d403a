#include "runtime/save/SaveSlots.h"

#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "platform/store/Store.h"
#include "runtime/save/SlotFile.h"
#include "runtime/store/CloudFiles.h"
#include "runtime/store/WideText.h"
#include "sources/kernel/ConsoleServices.h"
#include "sources/kernel/Kernel.h"

namespace store = platform::store;

namespace {

constexpr size_t kMaxNameChars = 512;
constexpr char kDataSuffix[] = ".sav";
constexpr char kSlotSuffix[] = "slot";
constexpr char kPendingSuffix[] = ".new";

// Guarded by the kernel's file lock.
SaveHost g_host;
SaveWriteProbe g_probe = nullptr;
void* g_probeContext = nullptr;

// The four files of one slot: the pair and its pending copies.
struct PairNames {
  std::string data;
  std::string slot;
  std::string dataPending;
  std::string slotPending;
};

PairNames namesFor(const std::string& dataName) {
  PairNames n;
  n.data = dataName;
  n.slot = dataName + kSlotSuffix;
  n.dataPending = n.data + kPendingSuffix;
  n.slotPending = n.slot + kPendingSuffix;
  return n;
}

std::string slotDataName(int32_t slot) {
  char name[32];
  std::snprintf(name, sizeof name, "data%04d%s", static_cast<int>(slot), kDataSuffix);
  return name;
}

bool validSlot(int32_t slot) { return slot >= 0 && slot < kSaveSlotCount; }

// The store name of a data file named by the game (code page 932), when it names a save's data file.
bool storeNameOf(const char* cp932, std::string& out) {
  if (cp932 == nullptr || cp932[0] == '\0') return false;
  if (strnlen(cp932, kMaxNameChars + 1) > kMaxNameChars) {
    QV_LOG_WARN("save: a data file name longer than %zu characters", kMaxNameChars);
    return false;
  }
  char converted[kMaxNameChars * 3 + 1];
  uint32_t length = 0;
  int32_t result;
  {
    KernelLockGuard locale(KernelLock::Locale);
    result = cesMbcsStrToUtf8Str(nullptr, cp932, kMaxNameChars, converted, sizeof converted, &length);
  }
  if (result != kCesOk) {
    QV_LOG_WARN("save: the data file name is not valid code-page-932 text");
    return false;
  }
  out.assign(converted, length);
  const size_t suffix = sizeof kDataSuffix - 1;
  if (out.size() <= suffix || out.compare(out.size() - suffix, suffix, kDataSuffix) != 0 ||
      !store::storeIsValidName(namesFor(out).slotPending)) {
    QV_LOG_WARN("save: \"%s\" is not a name a save's data file can have", out.c_str());
    return false;
  }
  return true;
}

bool readFile(const std::string& name, std::vector<uint8_t>& out) {
  const std::wstring wide = utf8ToWide(name);
  return cloudReadFileRetry(wide.c_str(), out, nullptr);
}

bool exists(const std::string& name) { return store::storeFileSize(name) >= 0; }

// True when something other than a regular file (a folder, pipe, device, socket or link) stands at a
// name of the slot: the slot is left as it is, since reading a pipe or device could wait or run on
// for ever and replacing any of them would destroy what the player put there. Each such name is
// logged.
bool slotIsBlocked(const PairNames& n) {
  bool blocked = false;
  for (const std::string* name : {&n.data, &n.slot, &n.dataPending, &n.slotPending}) {
    if (store::storeEntryKind(*name) != store::StoreEntry::Other) continue;
    QV_LOG_WARN("save: \"%s\" is not a regular file (a folder, pipe, device or link); the slot is left as it is",
                name->c_str());
    blocked = true;
  }
  return blocked;
}

SlotFileCheck check(const std::vector<uint8_t>& slot, const std::vector<uint8_t>& data) {
  return slotFileCheck(slot.data(), slot.size(), data.data(), data.size());
}

SaveWrite writeResult(store::StoreWrite w) {
  switch (w) {
    case store::StoreWrite::Ok:
      return SaveWrite::Ok;
    case store::StoreWrite::NoSpace:
      return SaveWrite::NoSpace;
    case store::StoreWrite::Failed:
      break;
  }
  return SaveWrite::WriteFailed;
}

void probe(SaveWriteStage stage) {
  if (g_probe != nullptr) g_probe(stage, g_probeContext);
}

// Finishes a switch whose pending slot file made it to the disk, or drops the pending files of a save
// that did not get that far. Caller holds the file lock and has seen that the slot is not blocked.
void recoverPair(const PairNames& n) {
  const bool slotPending = exists(n.slotPending);
  const bool dataPending = exists(n.dataPending);
  if (!slotPending && !dataPending) return;
  std::vector<uint8_t> slot;
  if (slotPending && readFile(n.slotPending, slot)) {
    std::vector<uint8_t> data;
    if (dataPending && readFile(n.dataPending, data) && check(slot, data).usable) {
      // Cut short before the data file was switched in: switch both now.
      if (store::storeRenameFile(n.dataPending, n.data) != store::StoreWrite::Ok) return;
      store::storeRenameFile(n.slotPending, n.slot);
      QV_LOG_INFO("save: finished the save to \"%s\" that was cut short", n.data.c_str());
      return;
    }
    if (readFile(n.data, data) && check(slot, data).usable) {
      // Cut short between the two switches.
      store::storeRenameFile(n.slotPending, n.slot);
      if (dataPending) store::storeRemoveFile(n.dataPending);
      QV_LOG_INFO("save: finished the save to \"%s\" that was cut short", n.data.c_str());
      return;
    }
  }
  // The slot file never made it: the save did not happen, the previous one stands.
  store::storeRemoveFile(n.slotPending);
  store::storeRemoveFile(n.dataPending);
  QV_LOG_INFO("save: dropped the unfinished save to \"%s\"", n.data.c_str());
}

// The information as the caller gets it: terminated texts, refreshed for the current language.
void deliverInfo(const uint8_t* stored, uint8_t* infoOut) {
  if (infoOut == nullptr) return;
  std::memcpy(infoOut, stored, kSlotInfoSize);
  slotInfoSetStatus(infoOut, kSlotStatusUsable);
  slotInfoTerminateTexts(infoOut);
  if (g_host.localiseName != nullptr) {
    const std::string subtitle = slotInfoText(infoOut, SlotText::Subtitle);
    const char* local = g_host.localiseName(subtitle.c_str());
    // A name the database does not know keeps its stored form rather than going blank.
    if (local != nullptr && local[0] != '\0') slotInfoSetText(infoOut, SlotText::Subtitle, local);
  }
  if (g_host.makeDetail != nullptr) {
    const SlotTextField field = slotTextField(SlotText::Detail);
    uint8_t summary[512];
    static_assert(sizeof summary == 512, "the detail field's size");
    std::memcpy(summary, infoOut + field.offset, field.size);
    char text[512] = {};
    if (g_host.makeDetail(summary, text, sizeof text)) {
      text[sizeof text - 1] = '\0';
      slotInfoSetText(infoOut, SlotText::Detail, text);
    }
  }
}

// Caller holds the file lock.
SlotState readPair(const PairNames& n, uint8_t* infoOut, std::vector<uint8_t>* imageOut) {
  if (slotIsBlocked(n)) {
    // A pending name taken blocks saving and finishing a cut-short save, not reading the pair.
    if (store::storeEntryKind(n.data) == store::StoreEntry::Other ||
        store::storeEntryKind(n.slot) == store::StoreEntry::Other)
      return SlotState::Missing;
  } else {
    recoverPair(n);
  }
  std::vector<uint8_t> slot;
  std::vector<uint8_t> data;
  const bool haveSlot = readFile(n.slot, slot);
  const bool haveData = readFile(n.data, data);
  SlotFileCheck result;
  if (haveSlot && haveData) {
    result = check(slot, data);
  }
  if (!result.usable && haveData && exists(n.slotPending)) {
    // A switch that could not be finished (the store refused the rename): the pending slot file may
    // be the one that belongs to the data file.
    std::vector<uint8_t> pending;
    if (readFile(n.slotPending, pending) && check(pending, data).usable) {
      slot.swap(pending);
      result = check(slot, data);
    }
  }
  if (!result.usable) {
    if (!haveSlot || !haveData) return SlotState::Missing;
    QV_LOG_WARN("save: \"%s\" is damaged: %s", n.slot.c_str(), result.reason);
    return SlotState::Damaged;
  }
  deliverInfo(slot.data() + kSlotFileInfoOffset, infoOut);
  if (imageOut != nullptr) imageOut->swap(data);
  return SlotState::Usable;
}

// Caller holds the file lock.
SaveWrite writePair(const PairNames& n, const uint8_t* info, const void* data, size_t size) {
  uint8_t stamped[kSlotInfoSize];
  std::memcpy(stamped, info, kSlotInfoSize);
  KernelDateTime now{};
  kernelGetLocalDateTime(&now);
  slotInfoSetSaveTime(stamped, now);
  uint8_t slot[kSlotFileSize];
  slotFileBuild(stamped, static_cast<const uint8_t*>(data), size, slot);

  if (slotIsBlocked(n)) {
    QV_LOG_WARN("save: \"%s\" not saved: a file of its slot is not a regular file", n.data.c_str());
    return SaveWrite::WriteFailed;
  }
  recoverPair(n);
  if (exists(n.slotPending) || exists(n.dataPending)) {
    // An earlier save could be neither finished nor dropped: its pending slot file may be the only
    // complete copy, so it is not overwritten.
    QV_LOG_WARN("save: \"%s\" not saved: an earlier save to it cannot be finished", n.data.c_str());
    return SaveWrite::WriteFailed;
  }
  probe(SaveWriteStage::Begin);
  store::StoreWrite w = store::storeWriteFileSynced(n.dataPending, data, size);
  if (w != store::StoreWrite::Ok) return writeResult(w);
  probe(SaveWriteStage::DataPending);
  w = store::storeWriteFileSynced(n.slotPending, slot, sizeof slot);
  if (w != store::StoreWrite::Ok) {
    store::storeRemoveFile(n.dataPending);
    return writeResult(w);
  }
  probe(SaveWriteStage::SlotPending);
  w = store::storeRenameFile(n.dataPending, n.data);
  if (w != store::StoreWrite::Ok) {
    // The previous pair is untouched: drop the new one (its slot file first, which is what makes it
    // count) and report the failure.
    store::storeRemoveFile(n.slotPending);
    store::storeRemoveFile(n.dataPending);
    return writeResult(w);
  }
  probe(SaveWriteStage::DataSwitched);
  if (store::storeRenameFile(n.slotPending, n.slot) != store::StoreWrite::Ok) {
    // The save is complete on the disk; readers take the pending slot file until it can be renamed.
    QV_LOG_WARN("save: \"%s\" is saved but waits under its pending name", n.slot.c_str());
    return SaveWrite::Ok;
  }
  probe(SaveWriteStage::Done);
  return SaveWrite::Ok;
}

}  // namespace

const wchar_t* saveGetFolder() { return L""; }

const char* saveGetFolderNarrow() { return ""; }

bool saveGetFileNames(int32_t slot, std::wstring& dataName, std::wstring& slotName) {
  std::string data, slotFile;
  if (!saveGetFileNamesNarrow(slot, data, slotFile)) return false;
  dataName = utf8ToWide(data);
  slotName = utf8ToWide(slotFile);
  return true;
}

bool saveGetFileNamesNarrow(int32_t slot, std::string& dataName, std::string& slotName) {
  if (!validSlot(slot)) return false;
  const PairNames n = namesFor(saveGetFolderNarrow() + slotDataName(slot));
  dataName = n.data;
  slotName = n.slot;
  return true;
}

SaveWrite saveWriteSlot(const SaveSlotParam& param, const SaveDataFile& file) {
  std::string name;
  if (param.info == nullptr || file.data == nullptr || file.size == 0) {
    QV_LOG_WARN("save: nothing to save (no slot information or no data)");
    return SaveWrite::BadRequest;
  }
  if (!storeNameOf(file.name, name)) return SaveWrite::BadRequest;
  KernelLockGuard lock(KernelLock::File);
  const SaveWrite result = writePair(namesFor(saveGetFolderNarrow() + name), param.info, file.data, file.size);
  if (result == SaveWrite::Ok) QV_LOG_INFO("save: saved \"%s\" (%u bytes)", name.c_str(), file.size);
  return result;
}

SaveWrite saveWriteSlotImage(int32_t slot, const uint8_t* info, const void* image, size_t size) {
  if (!validSlot(slot) || size > 0x7fffffffu) {
    QV_LOG_WARN("save: no slot %d, or an image of %zu bytes", static_cast<int>(slot), size);
    return SaveWrite::BadRequest;
  }
  const std::string name = slotDataName(slot);
  SaveSlotParam param;
  param.slotId = slot;
  param.info = info;
  SaveDataFile file;
  file.name = name.c_str();
  file.data = image;
  file.size = static_cast<uint32_t>(size);
  return saveWriteSlot(param, file);
}

SlotState saveReadSlot(int32_t slot, uint8_t* infoOut) {
  if (!validSlot(slot)) return SlotState::Missing;
  KernelLockGuard lock(KernelLock::File);
  return readPair(namesFor(saveGetFolderNarrow() + slotDataName(slot)), infoOut, nullptr);
}

SlotState saveLoadSlot(int32_t slot, uint8_t* infoOut, std::vector<uint8_t>& imageOut) {
  imageOut.clear();
  if (!validSlot(slot)) return SlotState::Missing;
  KernelLockGuard lock(KernelLock::File);
  return readPair(namesFor(saveGetFolderNarrow() + slotDataName(slot)), infoOut, &imageOut);
}

int32_t saveRecoverSlots() {
  int32_t pending = 0;
  KernelLockGuard lock(KernelLock::File);
  for (int32_t slot = 0; slot < kSaveSlotCount; ++slot) {
    const PairNames n = namesFor(saveGetFolderNarrow() + slotDataName(slot));
    if (!exists(n.slotPending) && !exists(n.dataPending)) continue;
    ++pending;
    if (!slotIsBlocked(n)) recoverPair(n);
  }
  return pending;
}

void saveSetHost(const SaveHost& host) {
  KernelLockGuard lock(KernelLock::File);
  g_host = host;
}

SaveHost saveGetHost() {
  KernelLockGuard lock(KernelLock::File);
  return g_host;
}

void saveSetWriteProbe(SaveWriteProbe probe, void* context) {
  KernelLockGuard lock(KernelLock::File);
  g_probe = probe;
  g_probeContext = context;
}
