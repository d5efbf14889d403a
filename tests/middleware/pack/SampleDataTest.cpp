// The sample data set that scripts/run.sh starts the program on: each archive holds what its name
// says, every file reads back through the engine's own readers, and qvtool sample lists it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "RunQvtool.h"
#include "SampleData.h"
#include "SampleSet.h"
#include "SampleWorld.h"
#include "TempDir.h"
#include "anim2d/ssa/SsaData.h"
#include "anim2d/ssa/SsaSystem.h"
#include "graphics/texture/Tid.h"
#include "graphics/texture/TidDecode.h"
#include "middleware/cl3/Cl3.h"
#include "middleware/gbn/Gbn.h"
#include "anim2d/face/FaceAnimeData.h"
#include "anim2d/ma/MawData.h"
#include "middleware/gst/Gst.h"
#include "middleware/pack/PackFileSystem.h"
#include "middleware/sound/CueTables.h"
#include "middleware/sound/MmClip.h"
#include "middleware/sound/XactBankCheck.h"
#include "model/file/Ism2Prepare.h"
#include "platform/audio/At9File.h"
#include "platform/movie/Asf.h"
#include "platform/os/Md5.h"
#include "portrait/face/MpFace.h"
#include "portrait/motion/MpMotion.h"
#include "runtime/memory/MlMemory.h"
#include "ui/common/UiBgWindow.h"
#include "ui/font/FfuFile.h"

namespace {

std::string extensionOf(const std::string& path) { return path.substr(path.rfind('.') + 1); }

// True when the reader the file's extension names accepts it.
bool readsBack(const std::string& path, const uint8_t* bytes, uint32_t size) {
  const std::string ext = extensionOf(path);
  if (ext == "gst" || ext == "gstr") {
    int error = 0;
    GstHandle* texts = gstrOpen(bytes, size, &error);
    if (texts == nullptr) return false;
    const bool any = gstrGetCount(texts) > 0;
    gstrClose(texts);
    return any;
  }
  if (ext == "gbn" || ext == "gbin") {
    GbnTable table;
    return gbnSetup(bytes, size, &table) == 0 && table.recordCount() > 0;
  }
  if (ext == "anm") {
    FaceAnimeTables tables;
    return faceAnimeReadData(bytes, size, &tables);
  }
  if (ext == "CL3" || ext == "cl3") {
    Cl3Image container;
    return cl3Open(container, bytes, size) && cl3GetFileCount(container) > 0;
  }
  if (ext == "tid") {
    TidImage tid;
    return tidOpen(tid, bytes, size) && tidGetImageCount(tid) > 0;
  }
  if (ext == "ffu") {
    FfuFont font;
    return ffuOpen(font, bytes, size) && ffuFindGlyph(font, 'A') >= 0;
  }
  std::string why;
  if (ext == "xgs") {
    XactSettingsInfo info;
    return xactCheckSettings(bytes, size, info, why);
  }
  if (ext == "xsb") {
    XactSoundBankInfo info;
    return xactCheckSoundBank(bytes, size, info, why);
  }
  if (ext == "xwb") {
    XactWaveBankInfo info;
    return xactCheckWaveBank(bytes, size, size, info, why);
  }
  if (ext == "at9") {
    platform::audio::At9Info info;
    return platform::audio::parseAt9(bytes, size, info, why);
  }
  if (ext == "lip") {
    const bool own = !mlMemory::IsSetUp();
    if (own && mlMemory::Setup(1 << 20, 256, 1 << 20, 256) != 0) return false;
    LipSyncData* clip = mmClipCreate(reinterpret_cast<const char*>(bytes), size);
    const bool ok = clip != nullptr && mmClipGetShape(clip, 10) >= 0;
    mmClipDestroy(clip);
    if (own) mlMemory::Release();
    return ok;
  }
  if (ext == "ism2") {
    std::vector<uint8_t> copy(bytes, bytes + size);
    return ism2FilePrepare(copy.data(), copy.size());
  }
  if (ext == "usm") {
    // The movie files keep the console's names but hold ASF movies, read by the demultiplexer.
    platform::movie::AsfFileInfo info;
    return platform::movie::asfInspect(bytes, size, info, why) && info.badPackets == 0 && info.missingPackets == 0 &&
           info.header.firstOfKind(platform::movie::AsfStreamKind::Video) != nullptr;
  }
  if (ext == "ssa") {
    const bool own = ssaGetSystem() == nullptr;
    SsaSystemConfig config;
    ssaSystemConfigInit(&config);
    if (own && ssaSystemInit(&config) != 0) return false;
    int32_t status = 0;
    SsaAnimData* animation = ssaDataCreate(bytes, size, &status);
    const bool ok = animation != nullptr && animation->partCount > 1;
    ssaDataRelease(animation);
    if (own) ssaSystemTerm();
    return ok;
  }
  if (ext == "mpb") {
    const MpOpenConfig config{20, 20, 0};
    if (mpOpen(nullptr, &config) != 1) return false;
    MpFace* face = mpCreateFace(bytes, size);
    const bool ok = face != nullptr && face->numExpr > 0;
    mpFreeFaceData(face);
    mpClose();
    return ok;
  }
  if (ext == "MA") return mawDataIsMagic(bytes, size) && mawDataValidate(bytes, size);
  if (ext == "amb") {
    MpMotion* motion = mpLoadMotion(bytes, size);
    const bool ok = motion != nullptr && motion->frameNum > 1;
    mpFreeMotion(motion);
    return ok;
  }
  // The middleware's own bank and settings are opaque to us; the cue tables are read as a set below.
  if (ext == "acb" || ext == "acf" || ext == "dat") return size > 0;
  return false;
}

// One volume as `qvtool sample` listed it: "  NAME.cpk: N files", then "    PATH  SIZE bytes  WHAT" a file.
struct ListedArchive {
  std::string name;
  size_t count = 0;
  std::vector<qvtools::SampleFile> files;
  const std::string& volume() const { return name; }
};

std::vector<ListedArchive> listedArchives(const std::string& listing) {
  std::vector<ListedArchive> archives;
  size_t at = 0;
  while (at < listing.size()) {
    size_t end = listing.find('\n', at);
    if (end == std::string::npos) end = listing.size();
    const std::string line = listing.substr(at, end - at);
    at = end + 1;
    char name[64] = {};
    size_t count = 0;
    if (line.rfind("    ", 0) == 0 && !archives.empty()) {
      const size_t bytes = line.find(" bytes  ");
      const size_t gap = bytes == std::string::npos ? bytes : line.rfind("  ", bytes);
      if (gap == std::string::npos || gap < 4) continue;
      qvtools::SampleFile file;
      file.path = line.substr(4, gap - 4);
      file.size = std::strtoull(line.c_str() + gap + 2, nullptr, 10);
      file.what = line.substr(bytes + 8);
      archives.back().files.push_back(file);
    } else if (std::sscanf(line.c_str(), "  %63[^.].cpk: %zu files", name, &count) == 2) {
      archives.push_back(ListedArchive{name, count, {}});
    }
  }
  return archives;
}

// The shared set, as qvtool wrote and listed it.
TEST(SampleData, EachArchiveHoldsWhatItsNameSaysAndEveryFileReadsBack) {
  ASSERT_FALSE(qvtest::sampleSet().empty());
  const std::vector<ListedArchive> written = listedArchives(qvtest::sampleSetListing());
  ASSERT_EQ(written.size(), qvtools::sampleVolumes().size());

  // The kinds of file each volume must hold so far.
  const std::map<std::string, std::set<std::string>> kinds = {{"SYSTEM", {"gst", "tid", "acb", "acf", "dat", "ffu", "ssa", "gbin", "gstr", "CL3"}},
                                                              {"GAME", {"gbn", "gst", "tid", "CL3", "ism2", "ssa", "mpb", "amb", "MA"}},
                                                              {"GAME2", {"ism2", "tid", "anm", "cl3", "CL3"}},
                                                              // Music and voices are cues of the sound project: no coded ".at9" file.
                                                              {"SOUND", {"xgs", "xsb", "xwb", "lip"}},
                                                              {"MOVIE", {"usm"}}};
  std::set<std::string> earlierArchives;
  for (const ListedArchive& archive : written) {
    SCOPED_TRACE(archive.volume());
    ASSERT_EQ(kinds.count(archive.volume()), 1u);
    PackFileSystem pack;
    ASSERT_TRUE(pack.Mount((qvtest::sampleSet() + "/data/" + archive.volume()).c_str()));
    std::vector<std::string> stored;
    pack.ListEntries(stored);
    EXPECT_EQ(archive.files.size(), archive.count);
    EXPECT_EQ(stored.size(), archive.files.size());
    std::set<std::string> found;
    std::set<std::string> here;
    std::map<std::string, std::vector<uint8_t>> files;
    for (const qvtools::SampleFile& file : archive.files) {
      SCOPED_TRACE(file.path);
      std::unique_ptr<uint8_t[]> bytes;
      uint32_t size = 0;
      ASSERT_TRUE(pack.LoadFile(file.path.c_str(), bytes, size));
      EXPECT_EQ(size, file.size);
      EXPECT_TRUE(readsBack(file.path, bytes.get(), size));
      EXPECT_FALSE(file.what.empty());
      found.insert(extensionOf(file.path));
      // No file is copied into a second archive.
      const std::string content(bytes.get(), bytes.get() + size);
      EXPECT_EQ(earlierArchives.count(content), 0u);
      here.insert(content);
      files[file.path].assign(bytes.get(), bytes.get() + size);
    }
    earlierArchives.insert(here.begin(), here.end());
    EXPECT_EQ(found, kinds.at(archive.volume()));
    if (archive.volume() == "SYSTEM") {
      // The cue tables name the cues of the system bank beside them.
      const std::vector<uint8_t>& index = files["SeHashIndex.dat"];
      const std::vector<uint8_t>& list = files["SeHashList.dat"];
      const std::vector<uint8_t>& names = files["WavNameList.dat"];
      const CueTables tables =
          cueTablesFromBytes(index.data(), index.size(), list.data(), list.size(), names.data(), names.size());
      const std::vector<uint8_t>& bank = files["sound/se/SystemSE.acb"];
      const platform::os::Md5Digest digest = platform::os::md5(bank.data(), bank.size());
      const int32_t first = tables.find(digest.data());
      ASSERT_GE(first, 0);
      EXPECT_NE(tables.name(first), nullptr);
    }
  }
}

TEST(SampleData, EveryBackdropAScreenCanAskForIsAPicture) {
  ASSERT_FALSE(qvtest::sampleSet().empty());
  PackFileSystem pack;
  ASSERT_TRUE(pack.Mount((qvtest::sampleSet() + "/data/GAME").c_str()));
  for (int32_t background = 0; background < kUiBgCount; ++background) {
    const char* path = uiBgWindowGetPath(background);
    if (path == nullptr) continue;
    SCOPED_TRACE(path);
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t size = 0;
    ASSERT_TRUE(pack.LoadFile(path + 1, bytes, size));
    EXPECT_TRUE(readsBack(path, bytes.get(), size));
  }
}

// The game-over picture fills the screen: painted smaller, its words and band show as coarse blocks.
TEST(SampleData, TheGameOverPictureIsPaintedAtTheScreensSize) {
  ASSERT_FALSE(qvtest::sampleSet().empty());
  PackFileSystem pack;
  ASSERT_TRUE(pack.Mount((qvtest::sampleSet() + "/data/GAME").c_str()));
  std::unique_ptr<uint8_t[]> bytes;
  uint32_t size = 0;
  ASSERT_TRUE(pack.LoadFile("gameover/bg.tid", bytes, size));
  TidImage tid;
  ASSERT_TRUE(tidOpen(tid, bytes.get(), size));
  EXPECT_GE(tidGetWidth(tid), 960u);
  EXPECT_GE(tidGetHeight(tid), 544u);
}

// A value track at `frame`, easing linearly between keys (the last one holds).
float trackAt(const SsaTrack& track, int32_t frame) {
  const SsaValueKey* k = ssaValueKeys(track);
  if (track.count <= 0) return 0.0f;
  if (frame <= k[0].frame) return static_cast<float>(k[0].value);
  for (int32_t i = 0; i + 1 < track.count; ++i)
    if (frame < k[i + 1].frame)
      return static_cast<float>(k[i].value) + static_cast<float>(k[i + 1].value - k[i].value) *
                                                  static_cast<float>(frame - k[i].frame) /
                                                  static_cast<float>(k[i + 1].frame - k[i].frame);
  return static_cast<float>(k[track.count - 1].value);
}

// The game-over shock ring spreads across the screen: while it shows it is never drawn much larger
// than the texels painted for it (a small ring scaled up shows its texels as steps), and its sheet is
// filtered linearly.
// The sample's GAME volume with the animation system up, for reading the game-over screen's sheets
// and animations.
class GameOverArt : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(qvtest::sampleSet().empty());
    ASSERT_TRUE(pack_.Mount((qvtest::sampleSet() + "/data/GAME").c_str()));
    SsaSystemConfig config;
    ssaSystemConfigInit(&config);
    ASSERT_EQ(ssaSystemInit(&config), 0);
    up_ = true;
  }
  void TearDown() override {
    for (SsaAnimData* a : animations_) ssaDataRelease(a);
    if (up_) ssaSystemTerm();
  }
  bool linearSheet(const char* path) {
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t size = 0;
    TidImage sheet;
    return pack_.LoadFile(path, bytes, size) && tidOpen(sheet, bytes.get(), size) && tidIsLinearFiltered(sheet);
  }
  // The animation stays readable until the test ends (it may point into its file's bytes).
  SsaAnimData* animation(const char* path) {
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t size = 0;
    if (!pack_.LoadFile(path, bytes, size)) return nullptr;
    int32_t status = 0;
    SsaAnimData* a = ssaDataCreate(bytes.get(), size, &status);
    files_.push_back(std::move(bytes));
    if (a != nullptr) animations_.push_back(a);
    return a;
  }

 private:
  PackFileSystem pack_;
  bool up_ = false;
  std::vector<std::unique_ptr<uint8_t[]>> files_;
  std::vector<SsaAnimData*> animations_;
};

TEST_F(GameOverArt, TheShockRingIsPaintedAtTheSizeItSpreadsTo) {
  EXPECT_TRUE(linearSheet("gameover/tex02.tid"));
  SsaAnimData* animation = this->animation("gameover/gameover02.ssa");
  ASSERT_NE(animation, nullptr);
  const SsaPart* ring = ssaDataFindPart(animation, "shock");
  ASSERT_NE(ring, nullptr);
  const float texels = 2.0f * static_cast<float>(ring->area[2] - ring->area[0]);  // two texels a unit
  int32_t shown = 0;
  for (int32_t frame = 0; frame <= static_cast<int32_t>(animation->frameCount); ++frame) {
    if (trackAt(ring->tracks[kSsaTran], frame) < 100.0f) continue;  // under a tenth opaque
    ++shown;
    const float drawn = texels / 2.0f * trackAt(ring->tracks[kSsaScaX], frame) / 1000.0f;
    EXPECT_GE(texels, 0.75f * drawn) << "frame " << frame << ": " << drawn << " pixels across from " << texels << " texels";
  }
  EXPECT_GT(shown, 30);
}

// The sample's GAME volume, its pictures opened by path.
class SamplePictures {
 public:
  bool open() { return !qvtest::sampleSet().empty() && pack_.Mount((qvtest::sampleSet() + "/data/GAME").c_str()); }
  const TidImage* operator()(const std::string& path) {
    Picture& p = pictures_[path];
    uint32_t size = 0;
    if (p.bytes == nullptr && (!pack_.LoadFile(path.c_str(), p.bytes, size) || !tidOpen(p.tid, p.bytes.get(), size)))
      return nullptr;
    return &p.tid;
  }

 private:
  struct Picture {
    std::unique_ptr<uint8_t[]> bytes;
    TidImage tid;
  };
  PackFileSystem pack_;
  std::map<std::string, Picture> pictures_;
};

const uint8_t* texelOf(const TidImage& tid, int32_t x, int32_t y) {
  return tidGetData(tid) + (static_cast<size_t>(y) * tidGetWidth(tid) + static_cast<size_t>(x)) * 4;
}

// Every place marker stands on land: a symbol's foot on its base's map, and the whole of a dungeon's
// mark (24 pixels square) on the small map of the library's dungeon screen, which puts it at
// x * 379 / 1280, y * 251 / 720 on the map drawn at half its size. Water is where blue leads: the
// sea, lakes and rivers.
TEST(SampleData, EveryPlaceMarkerStandsOnLand) {
  SamplePictures picture;
  ASSERT_TRUE(picture.open());
  // The water texels in the box (x0, y0) .. (x1, y1).
  const auto water = [](const TidImage& tid, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const int32_t w = static_cast<int32_t>(tidGetWidth(tid)), h = static_cast<int32_t>(tidGetHeight(tid));
    int32_t wet = 0;
    for (int32_t v = std::max(y0, 0); v <= y1 && v < h; ++v)
      for (int32_t u = std::max(x0, 0); u <= x1 && u < w; ++u) {
        const uint8_t* c = texelOf(tid, u, v);
        wet += c[2] > c[0] + 30 && c[2] > c[1] + 10 ? 1 : 0;
      }
    return wet;
  };
  for (const qvtools::SampleMapPlace& place : qvtools::sampleMapPlaces()) {
    SCOPED_TRACE(place.name);
    const TidImage* base = picture(place.baseMap);
    ASSERT_NE(base, nullptr) << place.baseMap;
    EXPECT_EQ(water(*base, place.x - 4, place.y - 4, place.x + 4, place.y + 4), 0)
        << "on " << place.baseMap << " at " << place.x << ", " << place.y;
    if (place.minimapPicture == 0) continue;
    char path[32];
    std::snprintf(path, sizeof path, "AREA/MINIMAP/%03d.tid", place.minimapPicture);
    const TidImage* small = picture(path);
    ASSERT_NE(small, nullptr) << path;
    // Whether the mark hangs from its point or is centred on it.
    const double k = tidGetWidth(*small) / 379.0;
    const double x = place.x * 379 / 1280, y = place.y * 251 / 720;
    const auto at = [&](double v) { return static_cast<int32_t>(v * k); };
    EXPECT_EQ(water(*small, at(x - 12), at(y - 12), at(x + 24), at(y + 24)), 0) << "on " << path << " at " << at(x) << ", " << at(y);
  }
}

// Area 1's small map draws its river as one stroke: every row it crosses below its rounded head holds
// one unbroken run of water at least the stroke's width (segments drawn one by one leave notches at
// the bends).
TEST(SampleData, TheSmallMapsRiverRunsUnbrokenThroughItsBends) {
  SamplePictures picture;
  ASSERT_TRUE(picture.open());
  const TidImage* map = picture("AREA/MINIMAP/001.tid");
  ASSERT_NE(map, nullptr);
  const int32_t w = static_cast<int32_t>(tidGetWidth(*map)), h = static_cast<int32_t>(tidGetHeight(*map));
  const auto river = [&](int32_t x, int32_t y) {
    const uint8_t* c = texelOf(*map, x, y);
    return c[2] > c[0] + 60 && c[2] > c[1] + 30;
  };
  int32_t head = -1, rows = 0;
  // Between the frame's edges (2 / 128 of the width) and past the head's round end.
  for (int32_t y = w / 64 + 2; y < h - w / 64 - 2; ++y) {
    int32_t runs = 0, length = 0;
    for (int32_t x = w / 2; x < w; ++x) {
      if (!river(x, y)) continue;
      runs += x == w / 2 || !river(x - 1, y) ? 1 : 0;
      ++length;
    }
    if (length == 0) continue;
    head = head < 0 ? y : head;
    if (y < head + 8) continue;
    ++rows;
    EXPECT_EQ(runs, 1) << "row " << y;
    EXPECT_GE(length, 13) << "row " << y << " (the stroke is 15 texels wide)";
  }
  EXPECT_GT(rows, h / 2);
}

// The world map's cursor ring on the first help page is one smooth stroke: a band a pixel inside its
// outer edge is gold all round, with no notch where pieces of the ring meet. The page is stored at
// twice the screen's size and dithered, so each screen pixel is the mean of its 2 x 2 texels.
TEST(SampleData, TheHelpPagesCursorRingHasNoNotches) {
  SamplePictures picture;
  ASSERT_TRUE(picture.open());
  const TidImage* page = picture("PICTURE/HELP/0001.tid");
  ASSERT_NE(page, nullptr);
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(tidDecodeRgba(*page, rgba));
  const size_t w = tidGetWidth(*page);
  const auto red = [&](int32_t x, int32_t y) {
    int32_t sum = 0;
    for (int32_t t = 0; t < 4; ++t)
      sum += rgba[(static_cast<size_t>(2 * y + t / 2) * w + static_cast<size_t>(2 * x + t % 2)) * 4];
    return sum / 4;
  };
  // The ring: centre (180, 338), radius 26, 5 wide; its outer edge at 28.5.
  int32_t band = 0;
  for (int32_t y = 300; y < 380; ++y)
    for (int32_t x = 140; x < 220; ++x) {
      const double d = std::hypot(x + 0.5 - 180.0, y + 0.5 - 338.0);
      if (d < 26.9 || d > 27.6) continue;
      ++band;
      EXPECT_GE(red(x, y), 250) << "a notch at " << x << ", " << y;
    }
  EXPECT_GT(band, 80);
}

// The world map reads as a map: a coast of sand between the land and the sea, forests, roads that run
// from place to place (between the cave and the time-leap avatar beside it), and no grid of roads
// across the whole picture.
TEST(SampleData, TheWorldMapHasACoastForestsAndRoadsBetweenItsPlaces) {
  SamplePictures picture;
  ASSERT_TRUE(picture.open());
  const TidImage* map = picture("WORLD/MAP/001.tid");
  ASSERT_NE(map, nullptr);
  const int32_t w = static_cast<int32_t>(tidGetWidth(*map)), h = static_cast<int32_t>(tidGetHeight(*map));
  const auto near = [](const uint8_t* c, int r, int g, int b, int by) {
    return std::abs(c[0] - r) < by && std::abs(c[1] - g) < by && std::abs(c[2] - b) < by;
  };
  const auto roadAt = [&](int32_t x, int32_t y) { return near(texelOf(*map, x, y), 212, 190, 136, 24); };
  int32_t sand = 0, forest = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* c = texelOf(*map, x, y);
      sand += near(c, 222, 204, 150, 12) ? 1 : 0;
      forest += near(c, 34, 88, 42, 16) ? 1 : 0;
    }
  EXPECT_GT(sand, w * h / 200) << "the beach";
  EXPECT_GT(forest, w * h / 100) << "the forests";
  const qvtools::SampleWorldSymbol* leap = nullptr;
  for (const qvtools::SampleWorldSymbol& s : qvtools::sampleWorldAvatars()) leap = s.type == 19 ? &s : leap;
  ASSERT_NE(leap, nullptr);
  const int32_t midX = (qvtools::kSampleWorldDungeonX + leap->x) / 2, midY = (qvtools::kSampleWorldDungeonY + leap->y) / 2;
  int32_t road = 0;
  for (int32_t y = midY - 25; y <= midY + 25; ++y) road += roadAt(midX, y) ? 1 : 0;
  EXPECT_GE(road, 3) << "the road between the cave and the time leap, at " << midX << ", " << midY;
  for (int32_t x = 0; x < w; ++x) {
    int32_t column = 0;
    for (int32_t y = 0; y < h; ++y) column += roadAt(x, y) ? 1 : 0;
    ASSERT_LT(column, h / 2) << "a road down the whole map at x " << x;
  }
}

// The game-over caption and embers are drawn at about the size painted for them (a part drawn far
// larger shows its texels as blocks, one drawn far smaller loses them to the nearest texel), from a
// linearly filtered sheet.
TEST_F(GameOverArt, TheCaptionAndEmbersArePaintedAtTheSizeTheyAreDrawn) {
  EXPECT_TRUE(linearSheet("gameover/tex01.tid"));
  for (const auto& [file, part] : {std::pair{"gameover/gameover03.ssa", "caption"}, {"gameover/gameover04.ssa", "ember"}}) {
    SsaAnimData* animation = this->animation(file);
    ASSERT_NE(animation, nullptr) << file;
    int32_t found = 0;
    for (uint32_t i = 0; i < animation->partCount; ++i) {
      const SsaPart& p = animation->parts[i];
      if (std::string(p.name) != part) continue;
      ++found;
      const float texels = 2.0f * static_cast<float>(p.area[2] - p.area[0]);
      for (int32_t frame = 0; frame <= static_cast<int32_t>(animation->frameCount); frame += 5) {
        const float drawn = texels / 2.0f * trackAt(p.tracks[kSsaScaX], frame) / 1000.0f;
        EXPECT_LE(drawn, 1.25f * texels) << part << " " << i << " frame " << frame;
        EXPECT_GE(drawn, 0.6f * texels) << part << " " << i << " frame " << frame;
      }
    }
    EXPECT_GT(found, 0) << part;
  }
}

// The shared set is written by `qvtool sample`: its listing is what the tool printed then.
TEST(SampleData, QvtoolSampleSaysWhatItWrote) {
  const std::string listing = qvtest::sampleSetListing();
  ASSERT_FALSE(listing.empty());
  for (const std::string& volume : qvtools::sampleVolumes())
    EXPECT_NE(listing.find("  " + volume + ".cpk: "), std::string::npos) << listing;
  for (const char* part : {"system/system_text.gst", "database/sample_item.gbn", "texture (TID)"})
    EXPECT_NE(listing.find(part), std::string::npos) << listing;
}

}  // namespace
