/*
 * Builds the sample data set one volume at a time: a table pairs each volume name with a fill
 * function, and the writing loop fills a fresh archive through it, checks it for an error and
 * writes it under the data folder. The fill functions hand the archive on to stage functions,
 * which put their files in through add(). Because add() keeps the first failure inside the
 * archive, stages need not check their results, but the error must be read after filling and
 * before writing. Some stages serve several volumes and choose their files by the archive's volume
 * name, so those names are more than labels.
 */
#include "SampleData.h"

#include <cstdio>
#include <filesystem>

#include "GbnWriter.h"
#include "GstWriter.h"
#include "SampleDatabase.h"
#include "SampleDungeon.h"
#include "SampleEvent.h"
#include "SampleHelp.h"
#include "SampleMenuArt.h"
#include "Ism2Writer.h"
#include "SampleFont.h"
#include "SampleBattleHudParts.h"
#include "SampleBattleResult.h"
#include "SampleBattleParts.h"
#include "SampleBattleScript.h"
#include "SampleModelScript.h"
#include "SampleScene.h"
#include "SampleUnits.h"
#include "SampleSound.h"
#include "SampleWindowArt.h"
#include "SampleWorld.h"
#include "SampleExtras.h"
#include "SsaWriter.h"
#include "SystemTextDocument.h"
#include "TidWriter.h"
#include "anim2d/ssa/SsaData.h"

namespace qvtools {

// The first error sticks: later calls return at once, so the message kept is the earliest one. The
// listing grows only after the pack has accepted the file, so it holds no refused entry.
void SampleArchive::add(const std::string& path, const std::vector<uint8_t>& bytes, const std::string& what) {
  if (!error_.empty()) return;
  // Empty bytes count as a failed writer; sampleDatabaseScripts, for one, returns them when a
  // script does not assemble. They are tested first, so the pack's own message is used only when
  // the pack refused the file.
  if (bytes.empty() || !pack_.addFile(path, bytes)) {
    error_ = bytes.empty() ? "\"" + path + "\" was not made" : pack_.error();
    return;
  }
  files_.push_back({path, what, bytes.size()});
}

namespace {

// A 64 x 64 gradient with a colour of its own per volume, so a picture tells which archive it came from.
std::vector<uint8_t> gradientTexture(const char* name, uint8_t blue) {
  TidDocument doc;
  TidWriterImage image;
  image.name = name;
  image.width = 64;
  image.height = 64;
  // Red rises with x and green with y, row by row at four bytes a pixel: 64 x 64 x 4 = 16,384
  // bytes.
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      // Steps of 4 use the byte's range without wrapping: the last column, x = 63, gives 252. A
      // side above 64 would start again from 0.
      image.data.push_back(static_cast<uint8_t>(x * 4));
      image.data.push_back(static_cast<uint8_t>(y * 4));
      image.data.push_back(blue);
      image.data.push_back(0xFF);
    }
  }
  doc.images.push_back(std::move(image));
  return writeTid(doc);
}

// A small item table: name, price, kind and description per record.
std::vector<uint8_t> itemTable() {
  GbnDocument doc;
  // The four pairs line up with the four values of each record below, so a new field needs a value
  // in every record.
  doc.fields = {{5, 0}, {0, 4}, {2, 8}, {5, 12}};
  doc.records = {{"Potion", 50, 1, "Restores a little health."},
                 {"Ether", 120, 2, "Restores a little magic."},
                 {"Short Sword", 300, 3, "A plain blade."}};
  return writeGbn(doc);
}

std::vector<uint8_t> gameTexts() {
  GstDocument doc;
  doc.entries.push_back({"IDS_SAMPLE_TITLE", 0, "Sample data of the project's own making"});
  doc.entries.push_back({"IDS_SAMPLE_NOTE", 1, "Written by qvtool sample."});
  return writeGst(doc);
}

void addSystemTables(SampleArchive& archive) {
  archive.add("system/system_text.gst", writeGst(systemTextDocument()), "system text table (GST)");
}

void addSystemTextures(SampleArchive& archive) {
  archive.add("system/sample_gradient.tid", gradientTexture("system_gradient", 0x80), "texture (TID)");
}

// The loading indicator's animation and texture, where the game looks for them. The indicator draws
// at the origin of a 960 by 544 screen, so its parts stand at the lower right, out of the way.
void addAnimationSample(SampleArchive& archive) {
  // At (850, 450) the indicator stands 110 from the right edge and 94 from the bottom one.
  archive.add("global/loading/loading.ssa", sampleLoadingSsa(kSampleLoadingX, kSampleLoadingY), "sprite animation (ssa)");
  archive.add("global/loading/tex01.tid", sampleLoadingSheet("loading"), "texture of the animation (TID)");
}

void addGameTables(SampleArchive& archive) {
  archive.add("database/sample_item.gbn", itemTable(), "item table (GBN)");
  archive.add("text/sample_texts.gst", gameTexts(), "text table (GST)");
}

void addGameTextures(SampleArchive& archive) {
  archive.add("texture/sample_gradient.tid", gradientTexture("game_gradient", 0x40), "texture (TID)");
}

// A skinned character of the player-character path layout with two looping motions of its rig.
constexpr uint32_t kSampleRigJoints = 12;

void addGameModels(SampleArchive& archive) {
  archive.add("MODEL/CHARA/001/001.ism2", writeIsm2(ism2RigModel(qv::Endian::Little, kSampleRigJoints)),
              "skinned model (ISM2)");
  // The motions take the model's joint count, so they fit its rig. The number picks the motion and
  // also names its file: 000.ism2, then 001.ism2.
  for (uint32_t motion = 0; motion < 2; ++motion) {
    char path[64];
    std::snprintf(path, sizeof path, "MODEL/CHARA/001/MOTION/%03u.ism2", motion);
    archive.add(path, writeIsm2(ism2RigAnimation(qv::Endian::Little, kSampleRigJoints, motion)),
                "motion (ISM2 animation)");
  }
}

}  // namespace

// Sound files come in through the sound stage's own list.
void addSoundFiles(SampleArchive& archive) {
  addSampleSoundFiles(archive.volume(), [&](const std::string& path, const std::vector<uint8_t>& bytes,
                                            const std::string& what) {
    archive.add(path, bytes, what);
    // Tells the sound stage after each file whether the archive is still free of errors.
    return archive.error().empty();
  });
}

void fillSystemArchive(SampleArchive& archive) {
  addSystemTables(archive);
  addSystemTextures(archive);
  addAnimationSample(archive);
  addSoundFiles(archive);
  // For SYSTEM this adds the shared pictures and scripts and then the database tables and string
  // files.
  addDatabaseSample(archive);
  addSampleSystemFont(archive);
  addSampleEventFont(archive);
  archive.add(kSampleIconSheetPath, sampleIconSheet(), "window icon sheet (TID)");
  addNoticePictureSample(archive);
}

// The order of the calls is the order of the listing. After a failed add the later stages still
// run and build their bytes, but nothing more goes in.
void fillGameArchive(SampleArchive& archive) {
  addGameTables(archive);
  addGameTextures(archive);
  // The same call as for SYSTEM, but under this volume name it adds pictures and scripts only and
  // leaves the tables out.
  addDatabaseSample(archive);
  addGameModels(archive);
  archive.add("script/sample_scene.CL3", sampleSceneContainer(), "CWD scene, its script and effect model (CL3)");
  archive.add("script/sample_model.CL3", sampleModelContainer(), "script that shows a model it holds (CL3)");
  archive.add("script/sample_battle.CL3", sampleBattleContainer(), "script that starts a battle (CL3)");
  addBattlePartsSample(archive);
  addBattleHudPartsSample(archive);
  addBattleResultSample(archive);
  archive.add("script/sample_battle_lost.CL3", sampleLostBattleContainer(), "script that starts a battle the party loses (CL3)");
  archive.add("script/sample_battle_six.CL3", sampleSixEnemyBattleContainer(), "script that starts a battle against six monsters (CL3)");
  archive.add("script/sample_battle_venom.CL3", sampleVenomBattleContainer(), "script that starts hero 1's battle against the venom slime (CL3)");
  addGameOverSample(archive);
  addTitleSample(archive);
  addEventSample(archive);
  addEventMediaSample(archive);
  addPortraitSample(archive);
  addWorldSample(archive);
  addGallerySample(archive);
  addSampleHelp(archive);
}

void fillGame2Archive(SampleArchive& archive) {
  addSampleUnitAssets(archive);
  addSampleDungeon(archive);
  addSampleSkillEffects(archive);
}
// The event media stage is split over three volumes: its sound goes here, its movie into MOVIE and
// the rest into GAME.
void fillSoundArchive(SampleArchive& archive) {
  addSoundFiles(archive);
  addEventMediaSound(archive);
}
void fillMovieArchive(SampleArchive& archive) {
  addMovieSample(archive);
  addLogoMovieSample(archive);
  addEventMediaMovie(archive);
}

namespace {

struct SampleVolume {
  // Becomes the base name of the written files, and stages compare it exactly, as
  // addDatabaseSample does with "SYSTEM".
  const char* name;
  void (*fill)(SampleArchive&);
};

// The row order is both the writing order and the order sampleVolumes() reports.
constexpr SampleVolume kVolumes[] = {
    {"SYSTEM", fillSystemArchive}, {"GAME", fillGameArchive},   {"GAME2", fillGame2Archive},
    {"SOUND", fillSoundArchive},   {"MOVIE", fillMovieArchive},
};

}  // namespace

// Built from the table on the first call and kept for the program's run, so the returned reference
// stays valid.
const std::vector<std::string>& sampleVolumes() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const SampleVolume& v : kVolumes) out.push_back(v.name);
    return out;
  }();
  return names;
}

// Stops at the first failure. Volumes written before it stay on disk, and `written` then holds
// just those.
bool writeSampleDataSet(const std::string& folder, std::vector<SampleArchive>* written) {
  std::error_code ec;
  // A folder that already exists is no error, so the set can be written again to the same place.
  std::filesystem::create_directories(std::filesystem::path(folder) / "data", ec);
  if (ec) {
    std::fprintf(stderr, "cannot create %s/data: %s\n", folder.c_str(), ec.message().c_str());
    return false;
  }
  if (written != nullptr) written->clear();
  for (const SampleVolume& volume : kVolumes) {
    SampleArchive archive(volume.name);
    volume.fill(archive);
    // Without this check an archive that lacks files would be written as if it were whole, since
    // add() itself reports nothing to its caller.
    if (!archive.error().empty()) {
      std::fprintf(stderr, "sample archive %s: %s\n", archive.volume().c_str(), archive.error().c_str());
      return false;
    }
    // No extension here: folder "out" gives "out/data/SYSTEM" for the first volume.
    const std::string base = folder + "/data/" + archive.volume();
    if (!archive.pack().write(base)) {
      std::fprintf(stderr, "cannot write %s.cpk and its data files\n", base.c_str());
      return false;
    }
    // Moved last, once the name and the pack are no longer needed in this round.
    if (written != nullptr) written->push_back(std::move(archive));
  }
  return true;
}

}  // namespace qvtools
