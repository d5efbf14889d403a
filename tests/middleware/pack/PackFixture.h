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

// The decoded index table of a ".cpk" file (code a changed one back with qvtools::packIndexFile).
Bytes decodeIndexTable(const Bytes& cpk);

}  // namespace packtest
