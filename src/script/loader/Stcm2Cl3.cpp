#include "script/loader/Stcm2Cl3.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/Log.h"
#include "graphics/cl3/GraphicsCl3.h"
#include "middleware/cl3/Cl3Upload.h"
#include "script/cwd/CwdCl3.h"
#include "script/loader/Stcm2Loader.h"
#include "script/vm/Stcm2Image.h"

namespace {

// One uploaded script: its registered copy and the image checked over it. Live scripts form a list so
// a handle can be resolved from the image alone.
struct Cl3Script {
  Stcm2Image image;
  Cl3MemberCopy* copy = nullptr;
  std::vector<Cl3UploadEntry*> linked;  // per slot: the member its link named (of the live upload), or null
  Cl3Script* next = nullptr;
};

Cl3Script* gScripts = nullptr;

void unlinkScript(Cl3Script* script) {
  for (Cl3Script** at = &gScripts; *at != nullptr; at = &(*at)->next) {
    if (*at == script) {
      *at = script->next;
      return;
    }
  }
}

const uint8_t* resourceName(const Stcm2Image& image, uint32_t n) {
  const uint8_t* entry = stcm2GetResourceEntry(image, n);
  if (entry == nullptr) return nullptr;
  uint32_t offset;
  std::memcpy(&offset, entry, 4);
  return offset != 0 ? image.base() + offset : nullptr;  // checked to lie inside, terminated, at open
}

void* scriptProbe(Cl3Upload* handle, Cl3UploadEntry* entry, const Cl3UploadMember& member) {
  char candidate[kCl3NameFieldSize];
  cl3PathBaseNameUpperExtension(member.path, candidate, sizeof candidate);
  const char* name = cl3UploadAddName(handle, candidate);
  auto* script = new (std::nothrow) Cl3Script();
  if (script == nullptr) return nullptr;
  // The resource count is read from a check of the member's own bytes; the copy is checked again.
  uint32_t resources = 0;
  {
    std::string scratch(reinterpret_cast<const char*>(member.data), member.size);
    Stcm2Image probe;
    if (probe.open(scratch.data(), scratch.size()) != 0) {
      QV_LOG_WARN("stcm2: script member \"%s\" cannot run; it is left out", name);
      delete script;
      return nullptr;
    }
    resources = probe.resourceCount();
  }
  script->copy = cl3UploadCopyMember(member, name, entry->ownerKey, resources);
  if (script->copy == nullptr || script->image.open(script->copy->bytes, script->copy->size) != 0) {
    QV_LOG_WARN("stcm2: no room for script member \"%s\"", name);
    cl3UploadFreeCopy(script->copy);
    delete script;
    return nullptr;
  }
  for (uint32_t n = 0; n < resources; ++n) {
    if (resourceName(script->image, n) == nullptr) continue;
    const uint32_t offset = script->image.resourceEntryOffset(n);
    script->image.setWord(offset + 8, n + 1);
  }
  script->next = gScripts;
  gScripts = script;
  return script;
}

void scriptUpload(Cl3Upload* handle, Cl3UploadEntry* entry, uint32_t, uint32_t memberIndex) {
  auto* script = static_cast<Cl3Script*>(entry->object);
  cl3UploadFillSlots(handle, memberIndex, script->copy, true);
  script->linked.assign(script->copy->slotCount, nullptr);
  Cl3LinkTarget link;
  for (int32_t n = 0; cl3UploadResolveLink(handle, memberIndex, n, &link); ++n)
    if (link.slot < script->copy->slotCount) script->linked[link.slot] = link.target;
}

void scriptRelease(Cl3Upload*, Cl3UploadEntry* entry) {
  auto* script = static_cast<Cl3Script*>(entry->object);
  if (script == nullptr) return;
  unlinkScript(script);
  script->image.close();
  cl3UploadFreeCopy(script->copy);
  delete script;
}

// By the extension of each named resource: a CWD scene or an MGP2 effect model takes the object into
// its own references of that name, a TID texture takes it when its path names it. The nested binds
// go only into members of the kind the name promises that the links put there.
int32_t scriptBind(Cl3Upload*, Cl3UploadEntry* main, const char* name, void* object) {
  auto* script = static_cast<Cl3Script*>(main->object);
  int32_t bound = 0;
  for (uint32_t n = 0; n < script->copy->slotCount; ++n) {
    const uint8_t* path = resourceName(script->image, n);
    if (path == nullptr) continue;
    char extension[8];
    cl3CopyExtension(reinterpret_cast<const char*>(path), extension, sizeof extension);
    cl3ToUpper(extension);
    Cl3Slot& slot = script->copy->slots[n];
    const Cl3UploadEntry* target = n < script->linked.size() ? script->linked[n] : nullptr;
    const bool linkedHere = target != nullptr && target->object != nullptr && slot.object == target->object;
    if (std::strcmp(extension, "CWD") == 0) {
      if (linkedHere && target->type == kCl3TypeCwd) bound += cwdBindByName(target->object, name, object);
    } else if (std::strcmp(extension, "MGP2") == 0) {
      if (linkedHere && target->type == kCl3TypeMgp2)
        bound += cl3Mgp2BindByName(static_cast<Cl3MemberCopy*>(target->object), name, object);
    } else if (std::strcmp(extension, "TID") == 0) {
      char base[kCl3NameFieldSize];
      cl3PathToName(reinterpret_cast<const char*>(path), base, sizeof base);
      if (std::strcmp(base, name) != 0) continue;
      slot = {object, 1};
      ++bound;
    }
  }
  return bound;
}

const Cl3UploadHandler kScriptHandler = {scriptProbe, scriptUpload, scriptRelease, scriptBind};

// The script loader's unpacker over the upload.
bool loaderUnpack(const void* data, size_t size, uint32_t key, Stcm2Image** first, void** handle) {
  void* firstScript = nullptr;
  Cl3Upload* upload = nullptr;
  if (cl3UnpackFile(data, size, key, &firstScript, &upload) != 1) return false;
  *first = stcm2Cl3ScriptImage(firstScript);
  *handle = upload;
  return true;
}

void loaderRelease(void* handle) { cl3UploadRelease(static_cast<Cl3Upload*>(handle)); }

bool loaderHasData(void* handle, int32_t kind) {
  return cl3UploadGetNthOfType(static_cast<Cl3Upload*>(handle), kind, 0) != nullptr;
}

const Stcm2LoaderCl3 kLoaderCl3 = {loaderUnpack, loaderRelease, loaderHasData};

}  // namespace

void stcm2RegisterCl3Handler() {
  cl3UploadRegisterHandler(kCl3TypeScript, &kScriptHandler);
  stcm2LoaderSetCl3(&kLoaderCl3);
}

Stcm2Image* stcm2Cl3ScriptImage(void* script) {
  return script != nullptr ? &static_cast<Cl3Script*>(script)->image : nullptr;
}

void* stcm2ResourceObject(const Stcm2Image* image, uint32_t handle) {
  for (Cl3Script* s = gScripts; s != nullptr; s = s->next) {
    if (&s->image != image) continue;
    if (handle == 0 || handle > s->copy->slotCount) return nullptr;
    return s->copy->slots[handle - 1].object;
  }
  return nullptr;
}

int32_t stcm2Cl3ScriptCount() {
  int32_t n = 0;
  for (Cl3Script* s = gScripts; s != nullptr; s = s->next) ++n;
  return n;
}

int32_t cl3VisitScriptExports(const Stcm2Image* script, Cl3ScriptExportVisitor visit, void* user) {
  if (script == nullptr) return 1;
  for (int32_t n = 0; stcm2GetExport(*script, n) != nullptr; ++n) {
    // The length word just before the export's +16 (for a label, its instruction size).
    const uint32_t length = script->word(script->exportOffset(n) + kStcm2DataHeader - 4);
    if (visit != nullptr) visit(n, script->exportName(n), length, user);
  }
  return 1;
}
