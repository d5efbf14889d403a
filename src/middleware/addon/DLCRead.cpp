/*
 * Loads one add-on information text in steps: Start opens the file, then the caller polls Run,
 * which issues the read once the open is ready and closes the file once the read is ready. Run
 * returns 1 while busy, 0 when the read was issued and 3 when the bytes are in data_.
 */
#include <new>

#include "base/Log.h"
#include "middleware/addon/AddonList.h"
#include "middleware/datapath/Gdat.h"

namespace {

// Information texts are a few lines; anything far larger is not one.
constexpr uint64_t kInfoTextMax = 1u << 20;

}  // namespace

DLCRead::~DLCRead() { Release(); }

bool DLCRead::Start(int32_t n, const char* path) {
  if (command_ != nullptr) return false;
  command_ = gdatOpenFile(n, path, nullptr);
  step_ = 0;
  return command_ != nullptr;
}

int32_t DLCRead::Run() {
  if (command_ == nullptr) return 5;
  const int32_t status = gdatGetCommandStatus(command_);
  switch (status) {
    case kGdatStatusReady:
      if (step_ == 0) {
        const uint64_t size = gdatGetFileSize(command_);
        // The limit also keeps the later narrowing to 32 bits lossless.
        if (size > kInfoTextMax) {
          QV_LOG_WARN("addon: information text of %llu bytes is too large",
                      static_cast<unsigned long long>(size));
          Release();
          return 5;
        }
        data_.reset(new (std::nothrow) uint8_t[size + 1]);
        size_ = static_cast<uint32_t>(size);
        if (!data_ || !gdatReadFile(command_, data_.get(), size_)) {
          Release();
          return 5;
        }
        step_ = 1;
        return 0;
      }
      if (step_ == 1) {
        step_ = 2;
        // Clearing command_ makes 3 a one-time result: later calls return 5, while data_ and size_
        // stay until Release.
        gdatCloseFile(command_);
        command_ = nullptr;
        return 3;
      }
      return -1;
    case kGdatStatusNone:
      return 5;
    case kGdatStatusBusy:
      return 1;
    case kGdatStatusFailed:
      gdatCloseFile(command_);
      command_ = nullptr;
      return -1;
    default:
      QV_LOG_WARN("DLCRead::Run() : stat error %d", status);
      return -1;
  }
}

void DLCRead::Release() {
  if (command_ != nullptr) gdatCloseFile(command_);
  command_ = nullptr;
  data_.reset();
  size_ = 0;
}
