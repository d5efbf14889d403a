/*
 * Guards one pack reader with the kernel's file lock and forwards each file, directory and status
 * call to it. Mount creates the reader, Unmount empties it but keeps it, and Destroy removes it.
 * Without a reader, the forwarding calls return a fixed failure value instead.
 */
#include "middleware/pack/PackFileSystem.h"

#include "base/Log.h"
#include "middleware/pack/PackStorage.h"
#include "sources/kernel/Kernel.h"

namespace {

// Returns false so that it can stand as the other arm of the callers' conditional; each such call
// logs again, also after Destroy.
bool noReader() {
  QV_LOG_WARN("pack: file system used before Mount");
  return false;
}

}  // namespace

// The storage is held by reference and not owned, so one passed in must outlive its use here.
PackFileSystem::PackFileSystem(PackStorage* storage)
    : storage_(storage != nullptr ? *storage : packDiskStorage()) {}

// Going through Destroy() releases the reader under the lock; plain member destruction would do it
// without.
PackFileSystem::~PackFileSystem() { Destroy(); }

bool PackFileSystem::Mount(const char* basePath) {
  KernelLockGuard lock(KernelLock::File);
  // A second Mount replaces the reader, closing what the first one had open.
  reader_ = std::make_unique<PackReader>(storage_);
  // The previous reader is already gone, so a failed load does not bring the old pack back.
  return reader_->loadIndex(basePath);
}

void PackFileSystem::Unmount() {
  KernelLockGuard lock(KernelLock::File);
  if (reader_) reader_->unload();
}

void PackFileSystem::Destroy() {
  KernelLockGuard lock(KernelLock::File);
  // Resetting an empty pointer does nothing, so an explicit Destroy() followed by the destructor
  // is fine.
  reader_.reset();
}

bool PackFileSystem::Open(const char* path, int32_t& handle) {
  KernelLockGuard lock(KernelLock::File);
  // The pointer is tested under the lock because Mount and Destroy replace it under the same lock.
  // Without a reader, `handle` keeps its old value.
  return reader_ ? reader_->open(path, handle) : noReader();
}

bool PackFileSystem::Read(int32_t handle, void* buffer, uint32_t length, uint32_t& bytesRead) {
  KernelLockGuard lock(KernelLock::File);
  return reader_ ? reader_->read(handle, buffer, length, bytesRead) : noReader();
}

bool PackFileSystem::Seek(int32_t handle, uint32_t position) {
  KernelLockGuard lock(KernelLock::File);
  return reader_ ? reader_->seek(handle, position) : noReader();
}

bool PackFileSystem::Tell(int32_t handle, uint32_t& position) {
  KernelLockGuard lock(KernelLock::File);
  return reader_ ? reader_->tell(handle, position) : noReader();
}

bool PackFileSystem::GetSize(int32_t handle, uint32_t& size) {
  KernelLockGuard lock(KernelLock::File);
  return reader_ ? reader_->getSize(handle, size) : noReader();
}

bool PackFileSystem::Close(int32_t handle) {
  KernelLockGuard lock(KernelLock::File);
  return reader_ ? reader_->close(handle) : noReader();
}

bool PackFileSystem::LoadFile(const char* path, std::unique_ptr<uint8_t[]>& buffer, uint32_t& size,
                              PackFileRecord* record) {
  KernelLockGuard lock(KernelLock::File);
  // The lock is held until the whole file is loaded, so other pack calls wait that long.
  return reader_ ? reader_->loadFile(path, buffer, size, record) : noReader();
}

bool PackFileSystem::OpenDirectory(const char* path, int32_t& listing) {
  KernelLockGuard lock(KernelLock::File);
  return reader_ ? reader_->openDirectory(path, listing) : noReader();
}

bool PackFileSystem::ReadDirectory(int32_t listing, PackDirEntry& entry) {
  KernelLockGuard lock(KernelLock::File);
  // Without a reader this gives the same false as the end of a listing.
  return reader_ ? reader_->readDirectory(listing, entry) : noReader();
}

bool PackFileSystem::CloseDirectory(int32_t listing) {
  KernelLockGuard lock(KernelLock::File);
  return reader_ ? reader_->closeDirectory(listing) : noReader();
}

int32_t PackFileSystem::GetStatus() {
  KernelLockGuard lock(KernelLock::File);
  return reader_ ? reader_->status() : kPackDataError;
}

bool PackFileSystem::GetPackedSize(int32_t handle, uint32_t& size) {
  KernelLockGuard lock(KernelLock::File);
  return reader_ ? reader_->getPackedSize(handle, size) : noReader();
}

bool PackFileSystem::GetRecord(int32_t handle, PackFileRecord& record) {
  KernelLockGuard lock(KernelLock::File);
  return reader_ ? reader_->getRecord(handle, record) : noReader();
}

bool PackFileSystem::ListEntries(std::vector<std::string>& paths) {
  KernelLockGuard lock(KernelLock::File);
  return reader_ ? reader_->listEntries(paths) : noReader();
}

uint64_t PackFileSystem::ChunksDecoded() {
  KernelLockGuard lock(KernelLock::File);
  // Zero can also mean that there is no reader; no warning is logged here.
  return reader_ ? reader_->chunksDecoded() : 0;
}
