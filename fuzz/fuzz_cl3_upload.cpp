// The CL3 upload with the handlers that need no GPU (TIB/TIL tables and MGP2 geometry, whose tables,
// counts and links come from the member bytes). The input is a container either as raw bytes or
// described: members built by the MGP2, TIB/TIL and CL3 writers with fuzzed counts, header words and
// links. Creating, resolving and releasing must stay inside the container and the member copies.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ByteWriter.h"
#include "Cl3Writer.h"
#include "Mgp2Writer.h"
#include "TiTableWriter.h"
#include "base/Log.h"
#include "graphics/cl3/GraphicsCl3.h"
#include "graphics/gpu/GrMemory.h"
#include "middleware/cl3/Cl3Upload.h"
#include "runtime/memory/MlMemory.h"

namespace {

// The first input byte picks the route: an even value hands the remaining bytes to the upload
// unchanged, an odd one lets them steer described(), which fills a container with members from
// mgp2(), table(), bare magic strings or random bytes. The entry point then creates the upload,
// reads each member through the functions that fit its type, and releases the handle. setUp() runs
// once, on the first input, and if it fails every input returns at once.
void quiet(qv::LogLevel, const char*, void*) {}

bool setUp() {
  qv::logSetSink(quiet, nullptr);
  grMemInit();
  graphicsCl3RegisterHandlers();  // the TID row finds no texture pool and leaves its members unclaimed
  // Setup reports success as 0, so the comparison turns it into the flag that gates every input.
  return mlMemory::Setup(0x100000, 256, 0x2000000, 256) == 0;
}

std::vector<uint8_t> mgp2(FuzzedDataProvider& in) {
  qvtools::Mgp2Document d;
  const int meshes = in.ConsumeIntegralInRange(0, 3), triangles = in.ConsumeIntegralInRange(0, 6);
  const int positions = in.ConsumeIntegralInRange(0, 8), records = in.ConsumeIntegralInRange(0, 4);
  // Mesh numbers are drawn apart from the triangle count: they reach 7 while there are at most 6
  // triangles.
  for (int i = 0; i < meshes; ++i)
    d.meshes.push_back({in.ConsumeRandomLengthString(16), in.ConsumeIntegral<uint32_t>() % 8,
                        in.ConsumeIntegral<uint32_t>() % 8, in.ConsumeIntegralInRange<uint16_t>(0, 3)});
  for (int i = 0; i < triangles; ++i) {
    qvtools::Mgp2WriterTriangle t;
    // Corner values reach 10 but at most 8 positions are written, so a corner can exceed the
    // position count.
    for (uint16_t& c : t.corners) c = in.ConsumeIntegralInRange<uint16_t>(0, 10);
    d.triangles.push_back(t);
  }
  // Three floats make one position, so 8 positions need 24 floats.
  for (int i = 0; i < positions * 3; ++i) d.positions.push_back(in.ConsumeFloatingPoint<float>());
  for (int i = 0; i < records; ++i) d.vertexShades.push_back(in.ConsumeFloatingPoint<float>());
  std::vector<uint8_t> bytes = qvtools::writeMgp2(d);
  // Damage a table word now and then.
  if (in.ConsumeBool()) {
    // Each count is listed with the word 4 bytes after it, so one patch replaces either with any
    // 32-bit value.
    const size_t words[] = {qvtools::kMgp2MeshCountAt,     qvtools::kMgp2MeshCountAt + 4,
                            qvtools::kMgp2TriangleCountAt, qvtools::kMgp2TriangleCountAt + 4,
                            qvtools::kMgp2PositionCountAt, qvtools::kMgp2PositionCountAt + 4,
                            qvtools::kMgp2RecordCountAt,   qvtools::kMgp2RecordCountAt + 4};
    qvtools::patchU32(bytes, in.PickValueInArray(words), in.ConsumeIntegral<uint32_t>());
  }
  // Cutting comes after patching, so patchU32 still works on the full output of the writer; the
  // result may be anything from zero bytes to the whole file.
  if (in.ConsumeBool()) bytes.resize(in.ConsumeIntegralInRange<size_t>(0, bytes.size()));
  return bytes;
}

std::vector<uint8_t> table(FuzzedDataProvider& in) {
  qvtools::TiTableDocument d;
  d.bigEndian = in.ConsumeBool();
  // The count is drawn once, in the loop's initialiser, and then counted down.
  for (int i = in.ConsumeIntegralInRange(0, 4); i > 0; --i) d.entryNames.push_back(in.ConsumeRandomLengthString(20));
  std::vector<uint8_t> bytes = qvtools::writeTiTable(d);
  // The patch uses the byte order the table was written in, so a reader of that order sees exactly
  // the drawn value.
  if (in.ConsumeBool()) qvtools::patchU32(bytes, 16, in.ConsumeIntegral<uint32_t>(), d.bigEndian ? qv::Endian::Big : qv::Endian::Little);
  return bytes;
}

std::vector<uint8_t> described(FuzzedDataProvider& in) {
  qvtools::Cl3Document d;
  const int members = in.ConsumeIntegralInRange(1, 6);
  for (int i = 0; i < members; ++i) {
    qvtools::Cl3WriterMember m;
    m.path = in.ConsumeRandomLengthString(200);
    switch (in.ConsumeIntegralInRange(0, 3)) {
      case 0:
        m.data = mgp2(in);
        break;
      case 1:
        m.data = table(in);
        break;
      case 2: {
        const char* magics[] = {"STCM2L", "CWDL", "MA", "TID", ""};
        const std::string magic = in.PickValueInArray(magics);
        // Only the characters are copied, without a terminator: "CWDL" gives a member of 4 bytes.
        m.data.assign(magic.begin(), magic.end());
        break;
      }
      default:
        m.data = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange(0, 64));
        break;
    }
    // Link numbers ignore the member count: the first reaches 8 with at most 6 members.
    for (int k = in.ConsumeIntegralInRange(0, 4); k > 0; --k)
      m.links.push_back({in.ConsumeIntegralInRange<uint32_t>(0, 8), in.ConsumeIntegralInRange<uint32_t>(0, 1200)});
    d.members.push_back(std::move(m));
  }
  return qvtools::writeCl3(d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = setUp();
  // The size check must precede the read of data[0] and the size - 1 below.
  if (!ready || size == 0) return 0;
  FuzzedDataProvider in(data + 1, size - 1);
  const std::vector<uint8_t> image =
      data[0] % 2 == 0 ? std::vector<uint8_t>(data + 1, data + size) : described(in);
  void* firstScript = nullptr;
  // The image vector lives until the function returns, so it outlasts the handle released below.
  Cl3Upload* handle = cl3UploadCreate(image.data(), image.size(), 1, &firstScript);
  if (handle == nullptr) return 0;
  // Being volatile, the sum keeps the compiler from dropping the reads that feed it.
  volatile size_t sum = cl3UploadGetKeptCount(handle);
  for (uint32_t i = 0; i < cl3UploadGetMemberCount(handle); ++i) {
    const Cl3UploadEntry* e = cl3UploadGetMember(handle, i);
    sum = sum + static_cast<size_t>(e->type) + static_cast<size_t>(e->name[0]);
    auto* copy = static_cast<Cl3MemberCopy*>(e->object);
    // The type decides which functions may take the copy; members of other types only have their
    // entry read.
    if (e->type == kCl3TypeMgp2) {
      if (const Mgp2Geometry* g = cl3Mgp2GetGeometry(copy); g != nullptr && g->vertexCount > 0)
        sum = sum + g->indices[g->indexCount - 1] + static_cast<size_t>(g->vertices[g->vertexCount * kMgp2VertexFloats - 1] != 0);
      sum = sum + static_cast<size_t>(cl3Mgp2BindByName(copy, "a", nullptr));
    } else if (e->type == kCl3TypeTi) {
      sum = sum + static_cast<size_t>(cl3TiBindByName(copy, "a", nullptr));
    }
  }
  cl3UploadRelease(handle);
  grMemFrameFlip();
  grMemFrameFlip();
  return 0;
}
