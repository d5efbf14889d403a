/*
 * Adapts the pack file system to the kernel's add-on pack interface, so the kernel can open, read
 * and list pack files without knowing the pack classes. Registration hands the kernel a mount
 * function, and each successful call of it returns a new object that holds its own PackFileSystem.
 */
#include "middleware/addon/AddonPack.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "middleware/pack/PackFileSystem.h"
#include "sources/kernel/KernelFile.h"

namespace {

class AddonPack : public KernelAddonPack {
 public:
  bool mount(const std::string& base) { return fs_.Mount(base.c_str()); }
  bool open(const char* path, int32_t& handle) override { return fs_.Open(path, handle); }
  bool read(int32_t handle, void* buffer, uint32_t length, uint32_t& bytesRead) override {
    return fs_.Read(handle, buffer, length, bytesRead);
  }
  bool seek(int32_t handle, uint32_t position) override { return fs_.Seek(handle, position); }
  bool tell(int32_t handle, uint32_t& position) override { return fs_.Tell(handle, position); }
  bool size(int32_t handle, uint32_t& size) override { return fs_.GetSize(handle, size); }
  bool close(int32_t handle) override { return fs_.Close(handle); }
  bool openDirectory(const char* path, int32_t& listing) override { return fs_.OpenDirectory(path, listing); }
  bool readDirectory(int32_t listing, KernelPackEntry& entry) override {
    PackDirEntry e{};
    if (!fs_.ReadDirectory(listing, e)) return false;
    entry.directory = (e.attribute & kPackDirAttribute) != 0;
    entry.size = e.sizeLow;
    // The stored name may fill its field without a terminator, so strnlen bounds the scan and the
    // precision limits the copy; a name too long for entry.name is cut but still terminated.
    std::snprintf(entry.name, sizeof entry.name, "%.*s", static_cast<int>(strnlen(e.name, sizeof e.name)),
                  e.name);
    return true;
  }
  bool closeDirectory(int32_t listing) override { return fs_.CloseDirectory(listing); }

 private:
  PackFileSystem fs_;
};

std::unique_ptr<KernelAddonPack> mountAddonPack(const std::string& basePath) {
  auto pack = std::make_unique<AddonPack>();
  // A failed mount destroys the new pack here.
  if (!pack->mount(basePath)) return nullptr;
  return pack;
}

}  // namespace

void addonPackRegister() { kernelSetAddonPackMount(mountAddonPack); }
