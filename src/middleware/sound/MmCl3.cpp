/*
 * Turns a container's sound-bank member into a bank record and takes it down again. The probe
 * registers a zero-filled block in the resource registry, builds the record in it and returns that
 * pointer as the uploaded object. The release works from the entry's object and undoes both steps
 * in reverse.
 */
#include "middleware/sound/MmCl3.h"

#include <new>
#include <string>

#include "base/Log.h"
#include "middleware/cl3/Cl3Upload.h"
#include "middleware/sound/MmCore.h"
#include "runtime/memory/LibDolf.h"
#include "runtime/memory/MlMemory.h"

namespace {

constexpr uint32_t kRecordFlags = 0x1a;  // fixed, high end, zero-filled

void* acbProbe(Cl3Upload* handle, Cl3UploadEntry* entry, const Cl3UploadMember& member) {
  CLibDolfAm* registry = mlMemory::IsSetUp() ? mlMemory::GetResourceRegistry() : nullptr;
  if (registry == nullptr) return nullptr;
  const char* name = cl3UploadAddName(handle, member.path);
  char registered[kCl3NameFieldSize + 32];
  cl3UploadAcb(registered, sizeof registered, name);
  void* block = registry->Register(registered, entry->ownerKey, kRecordFlags, sizeof(mmAcbRecord));
  if (block == nullptr) {
    QV_LOG_WARN("sound: no room for the sound bank \"%s\" of a container", name);
    return nullptr;
  }
  // The registry hands back raw memory, so the record is constructed in place. If the bank cannot
  // be created, the block goes straight back and no half-made record stays findable.
  auto* record = new (block) mmAcbRecord();
  if (!mmAcbCreate(record, member.data, member.size)) {
    QV_LOG_WARN("sound: the container's sound bank \"%s\" cannot be read; its sounds stay silent", name);
    registry->Free(block);
    return nullptr;
  }
  return record;
}

void acbRelease(Cl3Upload*, Cl3UploadEntry* entry) {
  auto* record = static_cast<mmAcbRecord*>(entry->object);
  if (record == nullptr) return;
  // The bank's data goes first, because the record that points to it lives in the block freed
  // next.
  mmAcbRelease(record);
  if (CLibDolfAm* registry = mlMemory::IsSetUp() ? mlMemory::GetResourceRegistry() : nullptr) registry->Free(record);
}

const Cl3UploadHandler kAcbHandler = {acbProbe, nullptr, acbRelease, nullptr};

}  // namespace

void mmCl3RegisterHandler() { cl3UploadRegisterHandler(kCl3TypeAcb, &kAcbHandler); }
