#include "script/cwd/CwdCl3.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "base/Log.h"
#include "graphics/cl3/GraphicsCl3.h"
#include "middleware/cl3/Cl3Upload.h"
#include "script/cwd/CwdPlayer.h"
#include "script/work/JsSystem.h"

namespace {

// The file work first, so the member's object is the file work itself.
struct CwdMember {
  CwFileWork fileWork;
  Cl3MemberCopy* copy;
};

uint32_t kindOfType(int32_t type) {
  switch (type) {
    case kCl3TypeMgp2:
      return kCwdResourceModel;
    case kCl3TypeTi:  // sprite sheets are TIB/TIL tables with cells and parts
      return kCwdResourceSheet;
    case kCl3TypeTid:
      return kCwdResourceTexture;
    case kCl3TypeAcb:
      return kCwdResourceSound;
    default:
      return 0;
  }
}

void freeMember(CwdMember* m) {
  if (m == nullptr) return;
  cwpFileWorkUnlink(&m->fileWork);
  delete[] m->fileWork.resources;
  cl3UploadFreeCopy(m->copy);
  delete m;
}

void* cwdProbe(Cl3Upload* handle, Cl3UploadEntry* entry, const Cl3UploadMember& member) {
  if (cwdCheckMagic(member.data, member.size) != 0) return nullptr;
  CwdFile check;
  if (const char* why = cwdCheck(member.data, member.size, &check)) {
    QV_LOG_WARN("cwd: member \"%.*s\" is refused (%s)", static_cast<int>(member.path.size()), member.path.data(), why);
    return nullptr;
  }
  char candidate[kCl3NameFieldSize];
  cl3PathBaseNameUpperExtension(member.path, candidate, sizeof candidate);
  const char* name = cl3UploadAddName(handle, candidate);
  auto* m = new (std::nothrow) CwdMember();
  if (m == nullptr) return nullptr;
  m->copy = cl3UploadCopyMember(member, name, entry->ownerKey, check.resourceCount);
  if (m->copy == nullptr ||
      !cwpFileWorkInit(0, JS_CwpHandlers(), &m->fileWork, m->copy->bytes, m->copy->size,
                       static_cast<int32_t>(entry->ownerKey), handle)) {
    QV_LOG_WARN("cwd: no room for member \"%s\"", name);
    cl3UploadFreeCopy(m->copy);
    delete m;
    return nullptr;
  }
  if (m->fileWork.file.resourceCount != 0) {
    m->fileWork.resources = new (std::nothrow) CwdResourceLink[m->fileWork.file.resourceCount]();
    if (m->fileWork.resources == nullptr) {
      cl3UploadFreeCopy(m->copy);
      delete m;
      return nullptr;
    }
  }
  cwpFileWorkLink(&m->fileWork, name);
  return m;
}

void cwdUpload(Cl3Upload* handle, Cl3UploadEntry* entry, uint32_t, uint32_t memberIndex) {
  auto* m = static_cast<CwdMember*>(entry->object);
  CwFileWork& fw = m->fileWork;
  Cl3LinkTarget target;
  for (int32_t n = 0; cl3UploadResolveLink(handle, memberIndex, n, &target); ++n) {
    if (target.slot >= fw.file.resourceCount || target.target == nullptr) continue;
    const uint32_t kind = kindOfType(target.target->type);
    fw.resources[target.slot] = {target.object, target.object != nullptr ? kind : 0};
    uint8_t* record = cwdResource(fw.file, static_cast<int32_t>(target.slot));
    std::memcpy(record + kCwdResourceKindAt, &kind, sizeof kind);
  }
}

void cwdRelease(Cl3Upload*, Cl3UploadEntry* entry) { freeMember(static_cast<CwdMember*>(entry->object)); }

// By the record's kind word (the upload writes the linked member's kind there): a record of kind 0
// takes the object when its path names it, and so does one linked to a texture; effect models and
// sprite sheets take it into their own meshes and entries of that name; the rest take nothing. The
// nested binds go only into what the upload linked, so a record never holds an object of a kind its
// events do not expect.
int32_t bindIntoFileWork(CwdMember* m, const char* name, void* object) {
  CwFileWork& fw = m->fileWork;
  int32_t bound = 0;
  for (uint32_t n = 0; n < fw.file.resourceCount; ++n) {
    const uint8_t* record = cwdResource(fw.file, static_cast<int32_t>(n));
    uint32_t kind;
    std::memcpy(&kind, record + kCwdResourceKindAt, sizeof kind);
    CwdResourceLink& link = fw.resources[n];
    switch (kind) {
      case 0:
      case kCwdResourceTexture: {
        char stem[kCl3NameFieldSize];
        cl3PathToName(reinterpret_cast<const char*>(record + kCwdResourceNameAt), stem, sizeof stem);
        if (std::strcmp(stem, name) != 0) break;
        link.object = object;
        ++bound;
        break;
      }
      case kCwdResourceModel:
        if (link.kind == kCwdResourceModel && link.object != nullptr)
          bound += cl3Mgp2BindByName(static_cast<Cl3MemberCopy*>(link.object), name, object);
        break;
      case kCwdResourceSheet:
        if (link.kind == kCwdResourceSheet && link.object != nullptr)
          bound += cl3TiBindByName(static_cast<Cl3MemberCopy*>(link.object), name, object);
        break;
      default:
        break;
    }
  }
  return bound;
}

int32_t cwdBind(Cl3Upload*, Cl3UploadEntry* main, const char* name, void* object) {
  return bindIntoFileWork(static_cast<CwdMember*>(main->object), name, object);
}

const Cl3UploadHandler kCwdHandler = {cwdProbe, cwdUpload, cwdRelease, cwdBind};

}  // namespace

void cwdRegisterCl3Handler() { cl3UploadRegisterHandler(kCl3TypeCwd, &kCwdHandler); }

int32_t cwdBindByName(void* member, const char* name, void* object) {
  return member != nullptr && name != nullptr ? bindIntoFileWork(static_cast<CwdMember*>(member), name, object) : 0;
}

CwFileWork* cwdUploadFileWork(Cl3Upload* upload) {
  Cl3UploadEntry* entry = cl3UploadGetNthOfType(upload, kCl3TypeCwd, 0);
  return entry != nullptr && entry->object != nullptr ? &static_cast<CwdMember*>(entry->object)->fileWork : nullptr;
}
