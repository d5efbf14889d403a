#pragma once
// Whole-file reads of outside input with the two limits a reader needs before it trusts a path: the
// path names a regular file (a FIFO, a device or a folder is refused without blocking on open), and
// the file is no larger than the caller can take.

#include <cstdint>
#include <string>
#include <vector>

namespace platform::os {

enum class BoundedReadStatus {
  Ok,
  CannotOpen,  // missing, or no permission
  NotRegular,  // a FIFO, a device, a socket or a folder
  TooLarge,    // more than maxBytes
  ReadError,
};

// Reads the whole regular file at `path`, refusing it when it holds more than `maxBytes`. `out` is
// empty unless the result is Ok.
BoundedReadStatus readBoundedFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& out);

// Checks the same things without reading: Ok and the size in `size` for a regular file.
BoundedReadStatus regularFileSize(const std::string& path, uint64_t& size);

// A few words for a message: "is not a regular file", "is larger than ...".
std::string boundedReadReason(BoundedReadStatus status, uint64_t maxBytes);

}  // namespace platform::os
