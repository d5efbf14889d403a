// The sample data set that scripts/run.sh starts the program on must mount and read back through the
// engine's own readers.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SampleData.h"
#include "TempDir.h"
#include "middleware/gst/Gst.h"
#include "middleware/pack/PackFileSystem.h"

TEST(SampleData, EveryVolumeArchiveMountsAndItsTextsOpen) {
  qvtest::TempDir dir;
  ASSERT_TRUE(qvtools::writeSampleDataSet(dir.path()));
  for (const char* volume : {"SYSTEM", "GAME", "GAME2", "SOUND", "MOVIE"}) {
    SCOPED_TRACE(volume);
    PackFileSystem pack;
    ASSERT_TRUE(pack.Mount((dir.path() + "/data/" + volume).c_str()));
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t size = 0;
    ASSERT_TRUE(pack.LoadFile("sample/texts.gst", bytes, size));
    int error = 0;
    GstHandle* texts = gstrOpen(bytes.get(), size, &error);
    ASSERT_NE(texts, nullptr) << error;
    EXPECT_STREQ(gstrFindString(texts, 0), volume);
    gstrClose(texts);
  }
}
