#pragma once
// The movie container: ASF files holding WMV video and WMA sound. This is the format side of the
// demultiplexer: the header objects (file properties, stream properties, the header extension with
// stream names and frame times, the content description), the data object's fixed-size packets with
// their single, multiple and compressed payloads, the assembly of payload fragments into whole media
// objects, and the simple index. Everything reads through the bounded reader; damaged input gives a
// reason and false, never a read outside the bytes given. No threads and no codecs here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/movie/MediaTypes.h"

namespace platform::movie {

using AsfGuid = std::array<uint8_t, 16>;

constexpr uint32_t kAsfHeaderLimit = 16u << 20;     // a larger header is refused
constexpr uint32_t kAsfObjectLimit = 64u << 20;     // a larger media object is refused
constexpr uint32_t kAsfPacketSizeLimit = 1u << 20;  // a larger data packet is refused
constexpr size_t kAsfObjectHeaderSize = 24;         // GUID and 64-bit size
constexpr size_t kAsfHeaderObjectFixed = 30;        // header object: + count and two reserved bytes
constexpr size_t kAsfDataObjectFixed = 50;          // data object: + file id, packet count, reserved

enum class AsfStreamKind : uint8_t { Video, Audio, Other };

struct AsfStreamInfo {
  uint16_t number = 0;
  AsfStreamKind kind = AsfStreamKind::Other;
  std::string name;      // from the header extension; may be empty
  MediaType type;        // the compressed type (video or audio streams)
  uint32_t width = 0;    // video
  uint32_t height = 0;
  int64_t avgTimePerFrame = 0;  // 100-ns units, 0 when the file does not say
  uint32_t maxObjectSize = 0;   // 0 when the file does not say
  uint32_t bitrate = 0;
  bool encrypted = false;
  uint8_t spreadSpan = 0;  // audio spread over this many packets (1: none)
};

struct AsfHeader {
  uint64_t headerSize = 0;     // bytes of the header object
  uint64_t fileSize = 0;
  uint64_t packetCount = 0;
  uint64_t playDuration = 0;   // 100-ns units, preroll included
  uint64_t sendDuration = 0;
  uint64_t prerollMs = 0;
  uint32_t flags = 0;          // 1 broadcast, 2 seekable
  uint32_t packetSize = 0;
  uint32_t maxBitrate = 0;
  bool hasFileProperties = false;
  std::vector<AsfStreamInfo> streams;
  std::string title;

  bool broadcast() const { return (flags & 1) != 0; }
  // The playing time without the preroll (100-ns units); 0 when the file does not know it.
  int64_t duration() const;
  const AsfStreamInfo* stream(uint16_t number) const;
  const AsfStreamInfo* firstOfKind(AsfStreamKind kind) const;
};

// The header object in `data` (which must hold it whole). False with the reason.
bool asfParseHeader(const uint8_t* data, size_t size, AsfHeader& out, std::string& why);
// The first bytes of a file: the header object's size, checked against the file size and the limit.
bool asfHeaderObjectSize(const uint8_t* data, size_t size, uint64_t fileSize, uint64_t& headerSize, std::string& why);

struct AsfDataObject {
  uint64_t offset = 0;       // of the object in the file
  uint64_t size = 0;         // 0 or 50 while a live file still grows: the packets run to the end
  uint64_t packetCount = 0;  // 0: unknown
  uint64_t firstPacket = 0;  // file offset of packet 0
};
// The data object header that follows the header object (50 bytes at `offset`).
bool asfParseDataObject(const uint8_t* data, size_t size, uint64_t offset, AsfDataObject& out, std::string& why);

// One payload of a packet: a fragment of a media object, or (compressed payloads) a whole one.
struct AsfPayload {
  uint8_t stream = 0;
  bool keyFrame = false;
  uint32_t objectNumber = 0;
  uint32_t offset = 0;       // into the media object
  uint32_t objectSize = 0;
  uint32_t presentationMs = 0;
  bool hasTime = false;
  const uint8_t* data = nullptr;
  uint32_t length = 0;
};

struct AsfPacket {
  uint32_t sendTimeMs = 0;
  uint16_t durationMs = 0;
  std::vector<AsfPayload> payloads;  // compressed payloads are split into their whole objects
};

// One data packet of `packetSize` bytes. The payloads point into `data`.
bool asfParsePacket(const uint8_t* data, uint32_t packetSize, AsfPacket& out, std::string& why);

// A complete media object.
struct AsfObject {
  uint8_t stream = 0;
  bool keyFrame = false;
  bool dataLoss = false;  // objects of the stream were lost before this one
  uint32_t presentationMs = 0;
  const uint8_t* data = nullptr;
  uint32_t length = 0;
};

// Puts payload fragments back together, stream by stream. A fragment that does not continue the
// object being built (a lost packet, a damaged offset) drops that object and marks the stream's next
// one as following a loss.
class AsfObjectAssembler {
 public:
  using Sink = std::function<bool(const AsfObject& object)>;
  // No object is larger than the data packets that carry it: an object said to be larger is lost,
  // and no room is made for it.
  void setDataSize(uint64_t bytes) { dataSize_ = bytes; }
  // False when the sink stopped the delivery.
  bool push(const AsfPayload& payload, const Sink& sink);
  void reset();
  uint32_t dropped() const { return dropped_; }

 private:
  struct Partial {
    bool active = false;
    bool keyFrame = false;
    bool lossBefore = false;
    uint32_t number = 0;
    uint32_t size = 0;
    uint32_t filled = 0;
    uint32_t presentationMs = 0;
    std::vector<uint8_t> bytes;
  };
  Partial streams_[128];
  uint32_t dropped_ = 0;
  uint64_t dataSize_ = UINT64_MAX;
};

struct AsfSimpleIndex {
  int64_t interval = 0;           // 100-ns units
  std::vector<uint32_t> packets;  // packet number per interval
};
// A simple index object at the start of `data`; false (with the reason) when it is not one or damaged.
bool asfParseSimpleIndex(const uint8_t* data, size_t size, AsfSimpleIndex& out, std::string& why);
bool asfIsSimpleIndex(const uint8_t* data, size_t size);

// The whole file walked through, for `qvtool movie info` and the fuzz target.
struct AsfStreamStats {
  uint32_t objects = 0;
  uint32_t keyFrames = 0;
  uint64_t bytes = 0;
  uint32_t largest = 0;
  int64_t first = 0;  // 100-ns units, preroll removed
  int64_t last = 0;
};
struct AsfFileInfo {
  AsfHeader header;
  AsfDataObject data;
  uint64_t packetsRead = 0;
  uint64_t badPackets = 0;
  uint64_t missingPackets = 0;  // packets the data object counts that the file ends before
  uint32_t droppedObjects = 0;
  bool hasIndex = false;
  std::vector<std::pair<uint16_t, AsfStreamStats>> stats;  // per stream number, in header order
  // Frames per second of the first video stream: from the header's frame time, else from the times
  // of its objects; 0 when neither tells.
  double frameRate() const;
};
bool asfInspect(const uint8_t* data, size_t size, AsfFileInfo& out, std::string& why);

// Stream kind names for listings ("video", "audio", "other").
const char* asfStreamKindName(AsfStreamKind kind);
// "WMV2", "WMA2"...: what the stream's codec is called.
std::string asfCodecName(const AsfStreamInfo& stream);

}  // namespace platform::movie
