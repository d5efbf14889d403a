// qvtool cwd info: the listing of a writer-made scene and the reason a damaged one is refused.

#include <gtest/gtest.h>

#include "ByteWriter.h"
#include "CwdWriter.h"
#include "RunQvtool.h"
#include "TempDir.h"

namespace {

TEST(CwdQvtool, InfoListsEntriesTracksKeyCountsAndResources) {
  qvtest::TempDir dir;
  qvtools::CwdDocument d;
  d.width = 640.0f;
  d.height = 360.0f;
  qvtools::CwdWriterEntry e;
  e.kind = 1;
  e.name = "bird";
  e.flags = 0x9;
  e.priority = 12;
  e.layer = 2;
  // Tracks 0 and 4 hold three keys and one. The event is listed as track 8 with one key, which
  // gives "tracks=0:3,4:1,8:1" and the canvas line's total of 3 + 1 + 1 = 5 keys.
  e.tracks[0] = {{0, {0, 0, 0}, 0}, {10, {1, 1, 1}, 0}, {20, {2, 2, 2}, 0}};
  e.tracks[4] = {{5, {1, 0, 0}, 0}};
  e.events.push_back({3, 14, qvtools::CwdEventArgs{}.size(20)});
  d.entries.push_back(e);
  qvtools::CwdWriterEntry camera;
  camera.kind = 2;
  camera.name = "cam";
  camera.priority = -1;  // an unsigned word in the file: 0xFFFFFFFF
  d.entries.push_back(camera);
  d.resources.push_back({"fx/Spark.mgp2", 1});
  ASSERT_TRUE(qvtools::writeFile(dir.file("scene.cwd"), qvtools::writeCwd(d)));
  const qvtest::ToolResult r = qvtest::runQvtool("cwd info " + qvtest::quoted(dir.file("scene.cwd")), dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // The whole output is compared, so field order, spacing and line ends count as well as values.
  // The camera entry has no keys and shows "-" in place of a track list.
  EXPECT_EQ(r.out,
            "canvas 640 360 entries 2 keys 5 resources 1\n"
            "entry 0 \"bird\" kind=1 flags=0x9 priority=12 layer=2 tracks=0:3,4:1,8:1\n"
            "entry 1 \"cam\" kind=2 flags=0x0 priority=4294967295 layer=0 tracks=-\n"
            "resource 0 \"fx/Spark.mgp2\" keep=1\n");

  // Only the byte order differs from the document accepted above, so the refusal can't come from
  // its entries or resources.
  d.byteOrder = 'B';
  ASSERT_TRUE(qvtools::writeFile(dir.file("big.cwd"), qvtools::writeCwd(d)));
  const qvtest::ToolResult big = qvtest::runQvtool("cwd info " + qvtest::quoted(dir.file("big.cwd")), dir);
  EXPECT_EQ(big.status, 1);
  EXPECT_NE(big.err.find("other byte order"), std::string::npos) << big.err;
}

}  // namespace
