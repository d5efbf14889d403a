#pragma once
// Builds CWD work files: the header with the canvas size, the three sections the engine reads
// (entries, keys, resources) and the event payloads. Keys of each track are laid out in frame order
// as one doubly linked list; event keys point at their payloads.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qvtools {

struct CwdWriterKey {
  int32_t frame = 0;
  float values[3] = {0.0f, 0.0f, 0.0f};
  uint32_t flags = 0;  // bit 0 spline segment, bit 1 hold
};

// Arguments of an event, built field by field at their byte offsets.
struct CwdEventArgs {
  std::vector<uint8_t> bytes;
  CwdEventArgs& i32(uint32_t at, int32_t value);
  CwdEventArgs& f32(uint32_t at, float value);
  CwdEventArgs& size(uint32_t bytes);  // at least this many bytes
};

struct CwdWriterEvent {
  int32_t frame = 0;
  uint32_t number = 0;
  CwdEventArgs args;
};

struct CwdWriterEntry {
  int32_t kind = 0;  // 0 3D node, 1 2D node, 2 3D camera, 3 2D view
  std::string name;
  uint32_t flags = 0;
  int32_t priority = 0;
  int32_t layer = 0;
  std::map<int32_t, std::vector<CwdWriterKey>> tracks;  // track 0..31 (not 8) -> keys
  std::vector<CwdWriterEvent> events;                   // track 8
};

struct CwdWriterResource {
  std::string path;
  uint32_t keepExtension = 0;
};

struct CwdDocument {
  char byteOrder = 'L';
  float width = 1280.0f;
  float height = 720.0f;
  std::vector<CwdWriterEntry> entries;
  std::vector<CwdWriterResource> resources;
};

std::vector<uint8_t> writeCwd(const CwdDocument& document);

// Where things are, for fixtures that damage them.
constexpr size_t kCwdSectionAt = 320;
constexpr size_t kCwdSectionBytes = 44;
constexpr size_t kCwdEntryBytes = 316;
constexpr size_t kCwdKeyBytes = 76;
constexpr size_t kCwdResourceBytes = 848;
// Offset of the first record of section n (0 entries, 1 keys, 2 resources) in a written file.
uint32_t cwdSectionOffset(const std::vector<uint8_t>& file, uint32_t n);

}  // namespace qvtools
