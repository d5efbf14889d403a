/*
 * Turns three packed files into the tables that lead from a bank's digest to its cue names, and
 * answers the lookups. The first two digest bytes choose where a scan of the record list begins,
 * and the matching record gives the index of the bank's first name, to which the caller adds a cue
 * id. One set serves the process and is replaced whole, so a pointer from name lasts no longer
 * than the set.
 */
#include "middleware/sound/CueTables.h"

#include <cstring>
#include <memory>

#include "base/ByteReader.h"
#include "base/Log.h"
#include "middleware/pack/PackFileSystem.h"
#include "platform/os/File.h"
#include "sources/kernel/KernelFile.h"

namespace {

constexpr size_t kRecord = 18;
constexpr size_t kName = 64;
// The tables of a whole game stay far below this; a larger entry is damage.
constexpr uint32_t kMaxTable = 64u << 20;

CueTables& tables() {
  static CueTables t;
  return t;
}

}  // namespace

int32_t CueTables::find(const uint8_t digest[16]) const {
  const size_t prefix = static_cast<size_t>(digest[0]) << 8 | digest[1];
  if (prefix >= hashIndex.size()) return -1;
  const size_t count = listCount();
  // Record 2 starts at byte 36: 16 digest bytes, then the index at 52. A start past the end skips
  // the loop and gives -1.
  for (size_t i = hashIndex[prefix]; i < count; ++i) {
    const uint8_t* record = hashList.data() + i * kRecord;
    if (std::memcmp(record, digest, 16) == 0) return qv::loadU16(record + 16, qv::Endian::Little);
  }
  return -1;
}

const char* CueTables::name(int64_t index) const {
  if (index < 0 || static_cast<uint64_t>(index) >= names.size()) return nullptr;
  return names[static_cast<size_t>(index)].c_str();
}

CueTables cueTablesFromBytes(const uint8_t* index, size_t indexSize, const uint8_t* list, size_t listSize,
                             const uint8_t* names, size_t namesSize) {
  CueTables t;
  if (index != nullptr) {
    t.hashIndex.resize(indexSize / 2);
    for (size_t i = 0; i < t.hashIndex.size(); ++i) t.hashIndex[i] = qv::loadU16(index + 2 * i, qv::Endian::Little);
  }
  // Whole records keep the reads in find within the list: 40 bytes keep 36.
  if (list != nullptr) t.hashList.assign(list, list + listSize / kRecord * kRecord);
  if (names != nullptr) {
    for (size_t i = 0; i + kName <= namesSize; i += kName) {
      const auto* field = reinterpret_cast<const char*>(names + i);
      // A name may fill all 64 bytes with no ending zero, so the length is bounded.
      t.names.emplace_back(field, strnlen(field, kName));
    }
  }
  return t;
}

const CueTables& soundCueTables() { return tables(); }
void soundSetCueTables(CueTables t) { tables() = std::move(t); }
void soundFreeCueTables() { tables() = CueTables{}; }

bool soundLoadCueTables() {
  std::string host;
  PackFileSystem pack;
  bool mounted = false;
  if (kernelHostPath("app0:/data/SYSTEM.CPK", host) && host.size() > 4 && platform::os::pathExists(host))
    mounted = pack.Mount(host.substr(0, host.size() - 4).c_str());
  std::vector<uint8_t> files[3];
  const char* names[3] = {"SeHashIndex.dat", "SeHashList.dat", "WavNameList.dat"};
  std::string missing;
  for (int i = 0; i < 3; ++i) {
    std::unique_ptr<uint8_t[]> buffer;
    uint32_t size = 0;
    int32_t handle = -1;
    uint32_t unpacked = 0;
    bool ok = mounted && pack.Open(names[i], handle) && pack.GetSize(handle, unpacked);
    // Opened to learn the size before loading, and closed even when GetSize fails.
    if (handle >= 0) pack.Close(handle);
    ok = ok && unpacked <= kMaxTable && pack.LoadFile(names[i], buffer, size);
    if (!ok) {
      missing += missing.empty() ? names[i] : std::string(", ") + names[i];
      continue;
    }
    files[i].assign(buffer.get(), buffer.get() + size);
  }
  pack.Destroy();
  if (!missing.empty())
    QV_LOG_WARN("sound: cue tables missing from the SYSTEM archive (%s); sound bank cues stay silent",
                missing.c_str());
  // A file that failed is empty here and gives an empty table.
  soundSetCueTables(cueTablesFromBytes(files[0].data(), files[0].size(), files[1].data(), files[1].size(),
                                       files[2].data(), files[2].size()));
  return missing.empty();
}
