// The sound core's files: loose under the data folder's "data/SND", else inside the SOUND archive.

#include <mutex>

#include "base/Log.h"
#include "middleware/pack/PackFileSystem.h"
#include "middleware/sound/XactCore.h"
#include "platform/os/File.h"
#include "sources/kernel/KernelFile.h"

namespace {

constexpr const char* kLooseFolder = "app0:/data/SND/";
// The existence test uses this full name, but the mount gets it with the last four characters cut
// off, so the extension has to stay four characters long, dot included.
constexpr const char* kArchive = "app0:/data/SOUND.CPK";
constexpr const char* kArchiveFolder = "SND/";
// A sound file is read whole only when it is a header or a bank of sounds; this bounds what a damaged
// archive entry can make us allocate.
constexpr uint64_t kMaxWholeFile = 256ull << 20;

class LooseStream final : public platform::audio::StreamSource {
 public:
  explicit LooseStream(platform::os::File file) : file_(std::move(file)) {}
  // A negative count from the file is a failure. Zero bytes, as at the end of the file, is a
  // success with bytesRead at 0.
  bool readAt(uint64_t offset, void* buffer, uint32_t length, uint32_t& bytesRead) override {
    const int64_t n = file_.readAt(offset, buffer, length);
    bytesRead = n > 0 ? static_cast<uint32_t>(n) : 0;
    return n >= 0;
  }

 private:
  platform::os::File file_;
};

class PackStreamSource final : public platform::audio::StreamSource {
 public:
  PackStreamSource(PackFileSystem* pack, int32_t handle) : pack_(pack), handle_(handle) {}
  // The stream owns the handle but borrows the pack, so the DataFileSource that made it has to
  // outlive it.
  ~PackStreamSource() override { pack_->Close(handle_); }
  bool readAt(uint64_t offset, void* buffer, uint32_t length, uint32_t& bytesRead) override {
    std::lock_guard<std::mutex> lock(lock_);
    bytesRead = 0;
    // Seek takes 32 bits. An offset of 0x100000000 would wrap to 0 and read the start of the file,
    // so it is answered as an end of file instead.
    if (offset > 0xFFFFFFFFull) return true;
    return pack_->Seek(handle_, static_cast<uint32_t>(offset)) && pack_->Read(handle_, buffer, length, bytesRead);
  }

 private:
  std::mutex lock_;  // seek and read share the handle's position
  PackFileSystem* pack_;
  int32_t handle_;
};

class DataFileSource final : public XactFileSource {
 public:
  DataFileSource() {
    std::string host;
    // The length test keeps the subtraction below from wrapping. Without a mount, loose files
    // still work and archive lookups fail.
    if (kernelHostPath(kArchive, host) && host.size() > 4 && platform::os::pathExists(host)) {
      mounted_ = pack_.Mount(host.substr(0, host.size() - 4).c_str());
    }
  }
  ~DataFileSource() override { pack_.Destroy(); }

  bool readWhole(const std::string& name, std::vector<uint8_t>& out) override {
    std::string host;
    // A loose file decides the result: when it is too large or cannot be read, the archive is not
    // tried.
    if (loosePath(name, host)) {
      const int64_t size = platform::os::fileSize(host);
      if (size < 0 || static_cast<uint64_t>(size) > kMaxWholeFile) return false;
      return platform::os::readWholeFile(host, out);
    }
    if (!mounted_) return false;
    int32_t handle = -1;
    uint32_t size = 0;
    if (!pack_.Open((std::string(kArchiveFolder) + name).c_str(), handle)) return false;
    const bool sized = pack_.GetSize(handle, size) && size <= kMaxWholeFile;
    bool ok = false;
    if (sized) {
      out.resize(size);
      uint32_t got = 0;
      // A short read counts as a failure; out has been resized by then, so callers go by the
      // result and not by its size.
      ok = pack_.Read(handle, out.data(), size, got) && got == size;
    }
    pack_.Close(handle);
    return ok;
  }

  std::unique_ptr<platform::audio::StreamSource> openStream(const std::string& name, uint64_t& size) override {
    std::string host;
    if (loosePath(name, host)) {
      platform::os::File file;
      if (!file.open(host, platform::os::FileMode::Read)) return nullptr;
      const int64_t n = file.size();
      if (n < 0) return nullptr;
      size = static_cast<uint64_t>(n);
      return std::make_unique<LooseStream>(std::move(file));
    }
    if (!mounted_) return nullptr;
    int32_t handle = -1;
    uint32_t packed = 0;
    if (!pack_.Open((std::string(kArchiveFolder) + name).c_str(), handle)) return nullptr;
    if (!pack_.GetSize(handle, packed)) {
      pack_.Close(handle);
      return nullptr;
    }
    // size is written on success alone. From here the stream closes the handle, while the failure
    // path above closes it itself.
    size = packed;
    return std::make_unique<PackStreamSource>(&pack_, handle);
  }

 private:
  // A directory of the same name does not count as a loose file, so the lookup goes on to the
  // archive.
  static bool loosePath(const std::string& name, std::string& host) {
    return kernelHostPath((std::string(kLooseFolder) + name).c_str(), host) && platform::os::pathExists(host) &&
           !platform::os::isDirectory(host);
  }

  PackFileSystem pack_;
  bool mounted_ = false;
};

}  // namespace

std::unique_ptr<XactFileSource> xactMakeDataFileSource() { return std::make_unique<DataFileSource>(); }
