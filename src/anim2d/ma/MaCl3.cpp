/*
 * Connects MA images to the CL3 upload through one table of callbacks, which maCl3RegisterHandler
 * hands over. The probe recognises a member and turns it into a copy sized by its texture count,
 * upload and bind later put objects into the copy's slots, and release frees it. They share that
 * copy through the entry's object pointer, so upload and release rely on a probe that succeeded.
 */
#include "anim2d/ma/MaCl3.h"

#include <cstring>

#include "anim2d/ma/MawData.h"
#include "base/Log.h"
#include "middleware/cl3/Cl3Upload.h"

namespace {

void* maProbe(Cl3Upload* handle, Cl3UploadEntry* entry, const Cl3UploadMember& member) {
  if (member.size < 2 || member.data[0] != 'M' || member.data[1] != 'A') return nullptr;
  // Refusing here matters because maCl3BindByName reads entry names from the copy without checking
  // them again.
  if (!mawDataValidate(member.data, member.size)) {
    QV_LOG_WARN("MA member \"%.*s\" refused", static_cast<int>(member.path.size()), member.path.data());
    return nullptr;
  }
  char candidate[kCl3NameFieldSize];
  cl3PathBaseNameUpperExtension(member.path, candidate, sizeof candidate);
  const char* name = cl3UploadAddName(handle, candidate);
  return cl3UploadCopyMember(member, name, entry->ownerKey, mawDataGetTextureCount(member.data, member.size));
}

void maUpload(Cl3Upload* handle, Cl3UploadEntry* entry, uint32_t, uint32_t memberIndex) {
  cl3UploadFillSlots(handle, memberIndex, static_cast<Cl3MemberCopy*>(entry->object), false);
}

void maRelease(Cl3Upload*, Cl3UploadEntry* entry) { cl3UploadFreeCopy(static_cast<Cl3MemberCopy*>(entry->object)); }

int32_t maBind(Cl3Upload*, Cl3UploadEntry* main, const char* name, void* object) {
  return maCl3BindByName(static_cast<Cl3MemberCopy*>(main->object), name, object);
}

const Cl3UploadHandler kMaHandler = {maProbe, maUpload, maRelease, maBind};

}  // namespace

void maCl3RegisterHandler() { cl3UploadRegisterHandler(kCl3TypeMa, &kMaHandler); }

int32_t maCl3BindByName(Cl3MemberCopy* copy, const char* name, void* object) {
  if (copy == nullptr || name == nullptr) return 0;
  int32_t bound = 0;
  for (uint32_t i = 0; i < copy->slotCount; ++i) {
    const uint8_t* entry = mawDataGetTextureEntry(copy->bytes, copy->size, i);
    // The copy passed the whole-image check, so every name ends inside its 128 bytes.
    char entryName[kMawTexturePathMax];
    cl3PathToName(reinterpret_cast<const char*>(entry + kMawTextureEntryNameOffset), entryName, sizeof entryName);
    if (std::strcmp(entryName, name) != 0) continue;
    // There is no break after a match: if two entries are both named "face", both slots get the
    // object and the result is 2.
    copy->slots[i].object = object;
    ++bound;
  }
  return bound;
}
