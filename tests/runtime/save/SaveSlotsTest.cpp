// Save slots in a test store: the 50 slot pairs round-trip, damaged and missing slots are told apart
// and never loaded, slot files are read as outside input, and reading back refreshes the texts.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "MustReturn.h"
#include "RunQvtool.h"
#include "SaveTestSupport.h"
#include "SlotFileWriter.h"
#include "TempStore.h"
#include "runtime/save/SaveDataService.h"
#include "runtime/save/SaveSlots.h"
#include "runtime/save/SlotFile.h"
#include "runtime/store/StoreService.h"

namespace {

using Bytes = std::vector<uint8_t>;
using savetest::dataName;
using savetest::infoWith;
using savetest::slotName;

// Built from the range, not from a C string, so zero bytes inside an image or slot file are kept.
std::string asText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Gives `info` its full size before the call, so callers may pass an empty vector. The 0xEE
// filling keeps bytes the load did not write from passing for zeroes.
SlotState load(int slot, Bytes& info, Bytes& image) {
  info.assign(kSlotInfoSize, 0xEE);
  return saveLoadSlot(slot, info.data(), image);
}

TEST(SaveSlots, FiftySlotsRoundTrip) {
  qvtest::TempStore store;
  savetest::FixedLocalTime clock(2025, 3, 14, 15, 9, 26, 535);
  // All slots are written before the first is read, so a save that spills into another slot's
  // files is caught. Sequence, size and subtitle differ from slot to slot; the sizes run from 1000
  // bytes for slot 0 to 2813 for slot 49.
  for (int slot = 0; slot < kSaveSlotCount; ++slot) {
    const Bytes image = qvtools::writeSequencedImage(slot, 1000 + 37 * slot);
    ASSERT_EQ(saveWriteSlotImage(slot, infoWith("Place " + std::to_string(slot)).data(), image.data(), image.size()),
              SaveWrite::Ok);
  }
  for (int slot = 0; slot < kSaveSlotCount; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(store.get(slotName(slot)).size(), kSlotFileSize);
    Bytes info, image;
    ASSERT_EQ(load(slot, info, image), SlotState::Usable);
    uint32_t sequence = 0;
    ASSERT_TRUE(qvtools::readSequencedImage(image, &sequence));
    EXPECT_EQ(sequence, static_cast<uint32_t>(slot));
    EXPECT_EQ(image.size(), 1000u + 37u * slot);
    EXPECT_EQ(slotInfoText(info.data(), SlotText::Subtitle), "Place " + std::to_string(slot));
    EXPECT_EQ(slotInfoText(info.data(), SlotText::Title), "Quorvale");
    EXPECT_EQ(slotInfoText(info.data(), SlotText::IconPath), "app0:/data/icon.png");
    EXPECT_EQ(slotInfoStatus(info.data()), kSlotStatusUsable);
    const KernelDateTime t = slotInfoSaveTime(info.data());
    EXPECT_EQ(t.year, 2025);
    EXPECT_EQ(t.month, 3);
    EXPECT_EQ(t.second, 26);
    // The clock was set with 535 milliseconds, and the stored time counts microseconds.
    EXPECT_EQ(t.microsecond, 535000u);
  }
  // Nothing but the pairs is left in the store.
  size_t files = 0;
  // Counts the names that begin with "data", which must come to 100 for 50 pairs, and checks that
  // no pending ".new" file outlived its save.
  for (const auto& entry : std::filesystem::directory_iterator(store.folder())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("data", 0) == 0) ++files;
    EXPECT_EQ(name.find(".new"), std::string::npos) << name;
  }
  EXPECT_EQ(files, 2u * kSaveSlotCount);
  // The valid slots are 0 to 49. A number just outside, on either side, reads as missing, and the
  // null pointer asks for the state without the information.
  EXPECT_EQ(saveReadSlot(kSaveSlotCount, nullptr), SlotState::Missing);
  EXPECT_EQ(saveReadSlot(-1, nullptr), SlotState::Missing);
}

TEST(SaveSlots, SecondSaveReplacesBothFilesAndTheSaveTime) {
  qvtest::TempStore store;
  savetest::FixedLocalTime clock(2025, 1, 2, 3, 4, 5);
  const Bytes first = qvtools::writeSequencedImage(1, 5000);
  ASSERT_EQ(saveWriteSlotImage(7, infoWith("Harbour").data(), first.data(), first.size()), SaveWrite::Ok);
  const std::string firstSlot = store.get("data0007.savslot");

  clock.set(2025, 1, 2, 4, 0, 0);
  // The second image is shorter than the first, 4000 bytes after 5000, so the exact comparison
  // below would also catch a tail left over from the old file.
  const Bytes second = qvtools::writeSequencedImage(2, 4000);
  ASSERT_EQ(saveWriteSlotImage(7, infoWith("Mountain pass").data(), second.data(), second.size()), SaveWrite::Ok);
  EXPECT_NE(store.get("data0007.savslot"), firstSlot);
  EXPECT_EQ(store.get("data0007.sav"), asText(second));

  Bytes info, image;
  ASSERT_EQ(load(7, info, image), SlotState::Usable);
  EXPECT_EQ(image, second);
  EXPECT_EQ(slotInfoText(info.data(), SlotText::Subtitle), "Mountain pass");
  // The first save was at 03:04:05 and the second at 04:00:00, so hour 4 and minute 0 can only
  // come from the second.
  EXPECT_EQ(slotInfoSaveTime(info.data()).hour, 4);
  EXPECT_EQ(slotInfoSaveTime(info.data()).minute, 0);
}

TEST(SaveSlots, TheCallersInformationIsNotChanged) {
  qvtest::TempStore store;
  const Bytes info = infoWith("Harbour");
  // The call gets `copy` while `info` stays as the reference, so any write through the passed
  // pointer shows up as a difference.
  Bytes copy = info;
  const Bytes image = qvtools::writeSequencedImage(3, 100);
  ASSERT_EQ(saveWriteSlotImage(0, copy.data(), image.data(), image.size()), SaveWrite::Ok);
  EXPECT_EQ(copy, info);
}

// One slot put into the store as files, then changed in one way.
struct Damage {
  const char* what;
  // Works on the two files while they are still in memory. Clearing one of them means that this
  // file is not put into the store at all.
  void (*apply)(Bytes& slot, Bytes& data);
  SlotState expected;
};

TEST(SaveSlots, DamagedAndMissingSlotsAreNeverLoaded) {
  // The offsets follow the slot file's layout: the magic starts at 0, the version includes byte 6,
  // bytes 8 and 39 belong to the two digests, and the information runs from 40 to 883. A wrong
  // size is damage just as a wrong byte is, but an absent file of either kind makes the slot
  // missing.
  const Damage cases[] = {
      {"intact", [](Bytes&, Bytes&) {}, SlotState::Usable},
      {"slot file of 883 bytes", [](Bytes& s, Bytes&) { s.pop_back(); }, SlotState::Damaged},
      {"slot file of 885 bytes", [](Bytes& s, Bytes&) { s.push_back(0); }, SlotState::Damaged},
      {"status word changed", [](Bytes& s, Bytes&) { s[40] ^= 1; }, SlotState::Damaged},
      {"title changed", [](Bytes& s, Bytes&) { s[44] ^= 0x20; }, SlotState::Damaged},
      {"last information byte", [](Bytes& s, Bytes&) { s[883] ^= 0x80; }, SlotState::Damaged},
      {"data byte flipped", [](Bytes&, Bytes& d) { d[d.size() / 2] ^= 0x01; }, SlotState::Damaged},
      {"data one byte short", [](Bytes&, Bytes& d) { d.pop_back(); }, SlotState::Damaged},
      {"digest A changed", [](Bytes& s, Bytes&) { s[8] ^= 0xFF; }, SlotState::Damaged},
      {"digest B changed", [](Bytes& s, Bytes&) { s[39] ^= 0xFF; }, SlotState::Damaged},
      {"magic changed", [](Bytes& s, Bytes&) { s[0] = 'X'; }, SlotState::Damaged},
      {"version not a number", [](Bytes& s, Bytes&) { s[6] = 'x'; }, SlotState::Damaged},
      {"no slot file", [](Bytes& s, Bytes&) { s.clear(); }, SlotState::Missing},
      {"no data file", [](Bytes&, Bytes& d) { d.clear(); }, SlotState::Missing},
  };
  qvtest::TempStore store;
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    // Both files must go first: a case that clears one merely skips storing it, and the file of
    // the case before would otherwise still be there.
    std::filesystem::remove(store.file(dataName(3)));
    std::filesystem::remove(store.file(slotName(3)));
    Bytes data = qvtools::writeSequencedImage(9, 3000);
    // The digests are made from the undamaged pair. Damage applied before this step would be
    // covered by them and pass as a good save.
    Bytes slot = qvtools::writeSlotFile(infoWith("Harbour"), data);
    c.apply(slot, data);
    if (!slot.empty()) store.put(slotName(3), asText(slot));
    if (!data.empty()) store.put(dataName(3), asText(data));

    Bytes info, image;
    EXPECT_EQ(load(3, info, image), c.expected);
    // An image is handed out for a usable slot only; in the other states it stays empty, so a
    // caller cannot go on with damaged data.
    EXPECT_EQ(image.empty(), c.expected != SlotState::Usable);

    Bytes param(kSlotInfoSize, 0xAA);
    const int32_t code = saveSvcSlotGetParam(3, param.data(), "savedata0");
    EXPECT_EQ(code, c.expected == SlotState::Missing ? kSaveErrSlotNotFound : kSaveOk);
    // The service call answers differently from the load: a damaged slot returns kSaveOk and is
    // marked by status 1, a missing one returns an error and still has its status set to 0. The
    // 0xAA filling would show if the status had been left unwritten.
    EXPECT_EQ(slotInfoStatus(param.data()), c.expected == SlotState::Damaged ? 1u : 0u);
  }
}

TEST(SaveSlots, VersionZeroCoversTheFirstFortyInformationBytesOnly) {
  qvtest::TempStore store;
  const Bytes data = qvtools::writeSequencedImage(4, 64);
  struct Case {
    size_t infoOffset;  // byte of the information changed after the digest was made; npos: none
    SlotState expected;
  };
  // Bytes 39 and 40 sit on either side of the limit: a change at 39 breaks the digest, one at 40
  // goes unnoticed, and so does one at 200 far behind it. Widening the covered range for version 0
  // would turn stored old saves into damaged ones.
  const Case cases[] = {{std::string::npos, SlotState::Usable},
                        {39, SlotState::Damaged},
                        {40, SlotState::Usable},
                        {200, SlotState::Usable}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.infoOffset);
    Bytes slot = qvtools::writeSlotFile(infoWith("Old save"), data, 0);
    // The offset counts from the start of the information, so the place of the information within
    // the file is added.
    if (c.infoOffset != std::string::npos) slot[kSlotFileInfoOffset + c.infoOffset] ^= 0x41;
    store.put(slotName(1), asText(slot));
    store.put(dataName(1), asText(data));
    Bytes info, image;
    EXPECT_EQ(load(1, info, image), c.expected);
  }
  // Later versions are keyed like the current one.
  store.put(slotName(1), asText(qvtools::writeSlotFile(infoWith("Newer"), data, 2)));
  // The matching data file is the one the last round of the loop stored; only the slot file was
  // replaced.
  EXPECT_EQ(saveReadSlot(1, nullptr), SlotState::Usable);
}

TEST(SaveSlots, TextsOfAStoredSlotAreBoundedWhenReadBack) {
  qvtest::TempStore store;
  // Every text field filled to its last byte, with valid digests: the reader must not let one run
  // into the next.
  Bytes info = infoWith("");
  for (SlotText t : {SlotText::Title, SlotText::Subtitle, SlotText::Detail, SlotText::IconPath}) {
    const SlotTextField f = slotTextField(t);
    // Fills the field without a terminator and with a letter of its own. Since the digests are
    // made afterwards, the slot is usable and only the bounding of the texts is under test.
    std::memset(info.data() + f.offset, 'A' + static_cast<int>(t), f.size);
  }
  const Bytes data = qvtools::writeSequencedImage(1, 10);
  store.put(slotName(2), asText(qvtools::writeSlotFile(info, data)));
  store.put(dataName(2), asText(data));
  Bytes out(kSlotInfoSize, 0);
  ASSERT_EQ(saveReadSlot(2, out.data()), SlotState::Usable);
  for (SlotText t : {SlotText::Title, SlotText::Subtitle, SlotText::Detail, SlotText::IconPath}) {
    const SlotTextField f = slotTextField(t);
    // The reader has to give up the last byte of each field for the terminator. Without it, strlen
    // would run on into whatever follows.
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(out.data() + f.offset)), f.size - 1);
  }
}

// An empty answer means the name is not known; the reader then keeps the stored one.
const char* localiseKnown(const char* name) {
  if (std::strcmp(name, "Hafen") == 0) return "Harbour";
  return "";
}

bool detailOfSummary(const uint8_t* summary, char* text, size_t size) {
  if (summary[0] != 0) {
    // Empties the text before refusing, so the test can tell whether the reader wrongly takes over
    // the output of a refused call.
    text[0] = '\0';
    return false;
  }
  // For level 42 the line has 8 + 600 = 608 characters. snprintf cuts it to `size` - 1 and still
  // terminates it, which is where the 511 expected below comes from.
  std::string line = "Level " + std::to_string(summary[4]);
  line.append(600, '.');  // longer than the field: must be cut
  std::snprintf(text, size, "%s", line.c_str());
  return true;
}

TEST(SaveSlots, ReadingBackRefreshesSubtitleAndDetailThroughTheHost) {
  qvtest::TempStore store;
  Bytes summary(48, 0);
  summary[4] = 42;
  const Bytes image = qvtools::writeSequencedImage(1, 100);
  ASSERT_EQ(saveWriteSlotImage(0, infoWith("Hafen", summary).data(), image.data(), image.size()), SaveWrite::Ok);
  // A first byte other than 0 makes detailOfSummary refuse this summary, which sends slot 1 down
  // the path where the stored detail must survive.
  Bytes rejected(48, 0);
  rejected[0] = 1;
  ASSERT_EQ(saveWriteSlotImage(1, infoWith("Unknown place", rejected).data(), image.data(), image.size()),
            SaveWrite::Ok);

  Bytes info(kSlotInfoSize);
  ASSERT_EQ(saveReadSlot(0, info.data()), SlotState::Usable);
  // The stored text is the unlocalised name. The refresh happens on each read and needs the host,
  // so the same slot gives another subtitle further down.
  EXPECT_EQ(slotInfoText(info.data(), SlotText::Subtitle), "Hafen");  // no host yet

  SaveHost host;
  host.localiseName = localiseKnown;
  host.makeDetail = detailOfSummary;
  saveSetHost(host);
  ASSERT_EQ(saveReadSlot(0, info.data()), SlotState::Usable);
  EXPECT_EQ(slotInfoText(info.data(), SlotText::Subtitle), "Harbour");
  const std::string detail = slotInfoText(info.data(), SlotText::Detail);
  EXPECT_EQ(detail.rfind("Level 42...", 0), 0u);
  EXPECT_EQ(detail.size(), 511u);

  // A name the database does not know keeps its stored form; a refused summary stays as stored.
  ASSERT_EQ(saveReadSlot(1, info.data()), SlotState::Usable);
  EXPECT_EQ(slotInfoText(info.data(), SlotText::Subtitle), "Unknown place");
  // The summary lies at the start of the detail field, so its first byte is still the 1 set above,
  // and not the terminator the refusing function wrote.
  EXPECT_EQ(info[slotTextField(SlotText::Detail).offset], 1);
  // The host stays set between calls, so it is taken out here lest later tests read localised
  // texts.
  saveSetHost(SaveHost{});
}

TEST(SaveSlots, RequestsThatAreNotASaveAreRefused) {
  qvtest::TempStore store;
  const Bytes info = infoWith("x");
  const Bytes image(16, 1);
  struct Case {
    const char* name;
    const uint8_t* info;
    const void* data;
    uint32_t size;
  };
  // The first four names climb out of the store, have the wrong ending, lead into a folder, or are
  // nothing but the ending. The rest lack one thing each: name, information, data or size.
  const Case cases[] = {
      {"../data0001.sav", info.data(), image.data(), 16}, {"data0001.txt", info.data(), image.data(), 16},
      {"sub/data0001.sav", info.data(), image.data(), 16}, {".sav", info.data(), image.data(), 16},
      {nullptr, info.data(), image.data(), 16},           {"data0001.sav", nullptr, image.data(), 16},
      {"data0001.sav", info.data(), nullptr, 16},         {"data0001.sav", info.data(), image.data(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
    SaveSlotParam param;
    param.info = c.info;
    SaveDataFile file;
    file.name = c.name;
    file.data = c.data;
    file.size = c.size;
    EXPECT_EQ(saveWriteSlot(param, file), SaveWrite::BadRequest);
  }
  // Refusing must come before writing: the climbing name must not have left a file beside the
  // store's folder.
  EXPECT_FALSE(std::filesystem::exists(store.folder() + "/../data0001.sav"));

  // Any other name of a data file is the game's to choose; its slot file follows it.
  SaveSlotParam param;
  param.info = info.data();
  SaveDataFile file;
  file.name = "extra.sav";
  file.data = image.data();
  file.size = 16;
  EXPECT_EQ(saveWriteSlot(param, file), SaveWrite::Ok);
  // The slot file's name is the data file's with "slot" added to it, so "extra.sav" gives
  // "extra.savslot".
  EXPECT_EQ(store.get("extra.savslot").size(), kSlotFileSize);
}

TEST(SaveSlots, WithoutAStoreNothingIsSaved) {
  qvtest::TempStore store;
  // The test store is open until here; closing it gives the state in which the service has nowhere
  // to write. Reading then reports a missing slot, not a damaged one.
  steamShutdown();
  qvtest::LogCapture log;
  const Bytes image(16, 1);
  EXPECT_EQ(saveWriteSlotImage(0, infoWith("x").data(), image.data(), image.size()), SaveWrite::WriteFailed);
  EXPECT_EQ(saveReadSlot(0, nullptr), SlotState::Missing);
  EXPECT_TRUE(log.contains("no store is open", qv::LogLevel::Warn));
}

// Everything in a folder: each name with its type, and the size and a hash of the bytes of regular
// files.
std::map<std::string, std::string> folderSnapshot(const std::string& folder) {
  std::map<std::string, std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // symlink_status looks at the link itself. Following it would make a link to a regular file
    // look like that file, and a link replaced by a copy would go unnoticed.
    const auto type = std::filesystem::symlink_status(entry.path()).type();
    std::string& seen = out[entry.path().filename().string()];
    seen = "type " + std::to_string(static_cast<int>(type));
    // Only regular files are read; opening a pipe that nobody writes to would wait without end.
    if (type != std::filesystem::file_type::regular) continue;
    const std::string bytes = qvtest::readWholeFile(entry.path().string());
    seen += ", " + std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
  }
  return out;
}

// A pipe, a folder or a link at each name of a slot, pending ones too: a save comes back with the
// store-error result, a load and the start-up recovery come back, the name is logged, and nothing in
// the folder (nor what the link leads to) changes. A pending name taken does not hide the save
// itself.
TEST(SaveSlots, WhatIsNotARegularFileAtASaveFilesNameIsLeftAsItIs) {
  struct Kind {
    const char* what;
    bool (*make)(const std::string& path, const std::string& linkTarget);
  };
  // Each maker returns whether it succeeded. create_symlink reports failure by throwing, so its
  // maker can simply return true.
  const Kind kinds[] = {
      {"pipe", [](const std::string& p, const std::string&) {
         return std::system(("mkfifo " + qvtest::quoted(p)).c_str()) == 0;
       }},
      {"folder", [](const std::string& p, const std::string&) { return std::filesystem::create_directory(p); }},
      {"link", [](const std::string& p, const std::string& target) {
         std::filesystem::create_symlink(target, p);
         return true;
       }},
  };
  const char* names[] = {"data0003.sav", "data0003.savslot", "data0003.sav.new", "data0003.savslot.new"};
  const Bytes oldImage = qvtools::writeSequencedImage(1, 3000);
  const Bytes newImage = qvtools::writeSequencedImage(2, 3000);
  for (const Kind& k : kinds) {
    for (const char* name : names) {
      SCOPED_TRACE(std::string(k.what) + " at " + name);
      // Each of the twelve pairs of kind and name gets a store of its own, so what one round
      // leaves cannot affect the next.
      qvtest::TempStore store;
      ASSERT_EQ(saveWriteSlotImage(3, infoWith("Harbour").data(), oldImage.data(), oldImage.size()), SaveWrite::Ok);
      // The link leads to a copy of what stood there (or to a file of its own) outside the store.
      const std::string outside = store.folder() + "/../outside";
      // For the two names of the pair, the link leads to a valid copy of the file it replaces.
      // Following it would give a good save, so the missing slot expected below proves that links
      // are not followed. The pending names have no file yet and get a short text instead.
      store.put("../outside", std::filesystem::exists(store.file(name)) ? store.get(name) : "outside");
      std::filesystem::remove(store.file(name));
      ASSERT_TRUE(k.make(store.file(name), outside));
      const bool pending = std::string(name).find(".new") != std::string::npos;
      // Taken after the obstacle is in place and before the save, so it is the state that the
      // save, the load and the recovery together must leave alone.
      const auto before = folderSnapshot(store.folder());
      const std::string outsideBefore = qvtest::readWholeFile(outside);

      qvtest::LogCapture log;
      uint64_t required = 0;
      // A save that opened the pipe could block for good, so this call and the two after it run
      // through mustReturn.
      const int32_t saved = qvtest::mustReturn("a save", [&] {
        SaveSlotParam param;
        const Bytes info = infoWith("Mountain pass");
        param.info = info.data();
        SaveDataFile file;
        file.name = "data0003.sav";
        file.data = newImage.data();
        file.size = static_cast<uint32_t>(newImage.size());
        return saveSvcDataSave(&param, &file, 1, "savedata0", &required);
      });
      EXPECT_EQ(saved, kSaveErrWriteFailed);
      EXPECT_TRUE(log.contains(std::string("\"") + name + "\" is not a regular file", qv::LogLevel::Warn));

      Bytes info, image;
      const SlotState loaded = qvtest::mustReturn("a load", [&] { return load(3, info, image); });
      // An obstacle at a pending name stops the new save, but the old pair is whole and loads with
      // its old image. One at a name of the pair itself takes that file away, and the slot is
      // missing.
      EXPECT_EQ(loaded, pending ? SlotState::Usable : SlotState::Missing);
      EXPECT_EQ(image, pending ? oldImage : Bytes{});
      qvtest::mustReturn("the recovery", [] { return saveRecoverSlots(); });

      // Also catches a failed save that leaves a pending file behind, since any additional name
      // changes the snapshot.
      EXPECT_EQ(folderSnapshot(store.folder()), before);
      EXPECT_EQ(qvtest::readWholeFile(outside), outsideBefore);
      // remove_all copes with all three kinds and removes a link without touching its target. The
      // outside file is not in the store's folder and is removed by itself.
      std::filesystem::remove_all(store.file(name));
      std::filesystem::remove(outside);
    }
  }
}

TEST(SaveSlots, FileNames) {
  std::wstring data, slot;
  ASSERT_TRUE(saveGetFileNames(0, data, slot));
  EXPECT_EQ(data, L"data0000.sav");
  EXPECT_EQ(slot, L"data0000.savslot");
  ASSERT_TRUE(saveGetFileNames(49, data, slot));
  EXPECT_EQ(slot, L"data0049.savslot");
  // 49 is the last slot, so 50 is the first number refused.
  EXPECT_FALSE(saveGetFileNames(50, data, slot));
  EXPECT_STREQ(saveGetFolder(), L"");
}

}  // namespace
