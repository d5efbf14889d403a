// The sample data set that scripts/run.sh starts the program on: each archive holds what its name
// says, every file reads back through the engine's own readers, and qvtool sample lists it.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "RunQvtool.h"
#include "SampleData.h"
#include "TempDir.h"
#include "graphics/texture/Tid.h"
#include "middleware/gbn/Gbn.h"
#include "middleware/gst/Gst.h"
#include "middleware/pack/PackFileSystem.h"

namespace {

std::string extensionOf(const std::string& path) { return path.substr(path.rfind('.') + 1); }

// True when the reader the file's extension names accepts it.
bool readsBack(const std::string& path, const uint8_t* bytes, uint32_t size) {
  const std::string ext = extensionOf(path);
  if (ext == "gst") {
    int error = 0;
    GstHandle* texts = gstrOpen(bytes, size, &error);
    if (texts == nullptr) return false;
    const bool any = gstrGetCount(texts) > 0;
    gstrClose(texts);
    return any;
  }
  if (ext == "gbn") {
    GbnTable table;
    return gbnSetup(bytes, size, &table) == 0 && table.recordCount() > 0;
  }
  if (ext == "tid") {
    TidImage tid;
    return tidOpen(tid, bytes, size) && tidGetImageCount(tid) > 0;
  }
  return false;
}

TEST(SampleData, EachArchiveHoldsWhatItsNameSaysAndEveryFileReadsBack) {
  qvtest::TempDir dir;
  std::vector<qvtools::SampleArchive> written;
  ASSERT_TRUE(qvtools::writeSampleDataSet(dir.path(), &written));
  ASSERT_EQ(written.size(), qvtools::sampleVolumes().size());

  // The kinds of file each volume must hold so far (later stages add sound to SOUND, a movie to MOVIE).
  const std::map<std::string, std::set<std::string>> kinds = {
      {"SYSTEM", {"gst", "tid"}}, {"GAME", {"gbn", "gst", "tid"}}, {"GAME2", {}}, {"SOUND", {}}, {"MOVIE", {}}};
  std::set<std::string> seen;
  for (const qvtools::SampleArchive& archive : written) {
    SCOPED_TRACE(archive.volume());
    ASSERT_EQ(kinds.count(archive.volume()), 1u);
    PackFileSystem pack;
    ASSERT_TRUE(pack.Mount((dir.path() + "/data/" + archive.volume()).c_str()));
    std::vector<std::string> stored;
    pack.ListEntries(stored);
    EXPECT_EQ(stored.size(), archive.files().size());
    std::set<std::string> found;
    for (const qvtools::SampleFile& file : archive.files()) {
      SCOPED_TRACE(file.path);
      std::unique_ptr<uint8_t[]> bytes;
      uint32_t size = 0;
      ASSERT_TRUE(pack.LoadFile(file.path.c_str(), bytes, size));
      EXPECT_EQ(size, file.size);
      EXPECT_TRUE(readsBack(file.path, bytes.get(), size));
      EXPECT_FALSE(file.what.empty());
      found.insert(extensionOf(file.path));
      // No file is copied into a second archive.
      EXPECT_TRUE(seen.insert(std::string(bytes.get(), bytes.get() + size)).second);
    }
    EXPECT_EQ(found, kinds.at(archive.volume()));
  }
}

TEST(SampleData, QvtoolSampleSaysWhatItWrote) {
  qvtest::TempDir dir;
  const auto r = qvtest::runQvtool("sample " + qvtest::quoted(dir.file("set")), dir);
  ASSERT_EQ(r.status, 0) << r.err;
  for (const std::string& volume : qvtools::sampleVolumes())
    EXPECT_NE(r.out.find("  " + volume + ".cpk: "), std::string::npos) << r.out;
  for (const char* part : {"system/system_text.gst", "database/sample_item.gbn", "texture (TID)"})
    EXPECT_NE(r.out.find(part), std::string::npos) << r.out;
}

}  // namespace
