#pragma once
// Packs built in memory by the project's writer, for the pack reader tests.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "PackWriter.h"
#include "middleware/pack/PackStorage.h"

namespace packtest {

using Bytes = std::vector<uint8_t>;
using FileList = std::vector<std::pair<std::string, Bytes>>;

Bytes randomBytes(size_t size, uint32_t seed);
// Runs of one value mixed with short repeating phrases: codes far below its size.
Bytes repetitiveBytes(size_t size);

// Writes `files` as pack `base` into `storage`; false when the writer refused a file.
bool buildPack(PackMemoryStorage& storage, const std::string& base, const FileList& files,
               const qvtools::PackWriterOptions& options = {});

// Decodes the index table of `<base>.cpk`, lets `edit` change it and codes it back in place.
template <typename Edit>
void editIndexTable(PackMemoryStorage& storage, const std::string& base, Edit edit);

Bytes decodeIndexTable(const Bytes& cpk);
Bytes encodeIndexTable(const Bytes& table, uint32_t headerTableSize);

template <typename Edit>
void editIndexTable(PackMemoryStorage& storage, const std::string& base, Edit edit) {
  Bytes& cpk = *storage.find(base + ".cpk");
  Bytes table = decodeIndexTable(cpk);
  const uint32_t size = static_cast<uint32_t>(table.size());
  edit(table);
  cpk = encodeIndexTable(table, size);
}

}  // namespace packtest
