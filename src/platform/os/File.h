#pragma once
// File access on paths: an open file with read, write, seek and size; whole-file read; a whole-file
// write that replaces the old file atomically (a crash mid-write leaves the old or the new file,
// never a mix); folders and names. All calls report failure by their result and log the reason.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::os {

enum class FileMode {
  Read,       // existing file, read only
  Write,      // created or emptied, write only
  ReadWrite,  // created when missing, kept otherwise
  Append,     // created when missing, every write goes to the end
};

enum class SeekFrom { Begin, Current, End };

// Open rules spelled out one by one, for callers that carry their own flag words.
struct FileOpenFlags {
  bool read = true;
  bool write = false;
  bool create = false;     // make the file when it is missing
  bool truncate = false;   // empty it (needs write)
  bool exclusive = false;  // with create: fail when it exists
  bool append = false;     // every write goes to the end (needs write)
  // Refuse anything but a regular file (a named pipe, a device, a folder), checked on the opened
  // descriptor; the open itself never waits for a pipe's other end.
  bool regularOnly = false;
};

class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool open(const std::string& path, FileMode mode);
  bool open(const std::string& path, const FileOpenFlags& flags);
  void close();
  bool isOpen() const { return fd_ >= 0; }

  // Bytes read (short only at the end of the file), or -1.
  int64_t read(void* buffer, size_t size);
  // The same at an absolute offset, leaving the position alone (one call per read for archives).
  int64_t readAt(uint64_t offset, void* buffer, size_t size);
  // Bytes written (all of them), or -1.
  int64_t write(const void* data, size_t size);
  // The new position, or -1 (a position before the start is refused).
  int64_t seek(int64_t offset, SeekFrom from);
  int64_t tell() const;
  int64_t size() const;
  // Pushes written data to the storage device.
  bool sync();
  // Where the open file really lies (every link resolved), from the descriptor itself.
  bool realPath(std::string& out) const;

 private:
  bool openWith(const std::string& path, int flags, bool regularOnly = false);

  int fd_ = -1;
  std::string path_;
};

bool readWholeFile(const std::string& path, std::vector<uint8_t>& out);
// Writes a temporary file in the same folder, syncs it and renames it over `path`.
bool writeWholeFileAtomic(const std::string& path, const void* data, size_t size);

struct DirectoryEntry {
  std::string name;
  bool isDirectory;
  uint64_t size;  // 0 for folders
};
// The entries of a folder, sorted by name, without "." and "..".
bool listDirectory(const std::string& path, std::vector<DirectoryEntry>& out);

// Creates the folder and any missing parents (new ones with the given permission bits); true when it
// exists afterwards. Otherwise `problem` (when given) says why; the caller decides what to tell.
bool createDirectories(const std::string& path, uint32_t mode = 0755, std::string* problem = nullptr);
// Creates one folder with the given permission bits; false when it could not be made (or exists).
bool makeDirectory(const std::string& path, uint32_t mode);
// The absolute form of an existing path with every symbolic link resolved.
bool resolveRealPath(const std::string& path, std::string& out);
// Removes a file or an empty folder.
bool removePath(const std::string& path);
// Renames, replacing an existing file at `to`.
bool renamePath(const std::string& from, const std::string& to);
bool pathExists(const std::string& path);
bool isDirectory(const std::string& path);
// The size of a file, or -1.
int64_t fileSize(const std::string& path);

}  // namespace platform::os
