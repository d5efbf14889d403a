// The CL3 upload over containers written by the project's writers: member claiming in table order,
// unique names, the main member, links into reference slots, binding by name, members kept for a
// missing handler, refusals, and the name and offset helpers. Script and CWD handlers are stand-ins
// registered here the way their subsystems register theirs.

#include "middleware/cl3/Cl3Upload.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ByteWriter.h"
#include "Cl3Writer.h"
#include "LogCapture.h"
#include "TiTableWriter.h"
#include "runtime/memory/LibDolf.h"
#include "runtime/memory/MlMemory.h"

namespace {

using qvtools::Cl3Document;

std::vector<uint8_t> cl3UploadBytesOf(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Packs the names into a table file with the writer's defaults. It serves as a member that the
// table handler, present without any registering, will claim.
std::vector<uint8_t> til(std::vector<std::string> names) {
  qvtools::TiTableDocument d;
  d.entryNames = std::move(names);
  return qvtools::writeTiTable(d);
}

// Stand-ins for the script and CWD handlers: a copy with four slots; binding sets slot 3 for "hit".
void* copyProbe(Cl3Upload* handle, Cl3UploadEntry* entry, const Cl3UploadMember& member) {
  const char* name = cl3UploadAddName(handle, member.path);
  // The copy is registered under the unique name and the owner key, and its four slots are there
  // for links and for binding.
  return cl3UploadCopyMember(member, name, entry->ownerKey, 4);
}
// Fills the slots from the member's links, which may name a member further on in the table.
// Probing has to have made the copies before this step, since a slot holds the target's object.
void copyUpload(Cl3Upload* handle, Cl3UploadEntry* entry, uint32_t, uint32_t member) {
  cl3UploadFillSlots(handle, member, static_cast<Cl3MemberCopy*>(entry->object), false);
}
void copyRelease(Cl3Upload*, Cl3UploadEntry* entry) { cl3UploadFreeCopy(static_cast<Cl3MemberCopy*>(entry->object)); }
// Returns 1 when the name was taken and 0 otherwise; cl3UploadBindResource passes that answer on
// to its caller.
int32_t copyBind(Cl3Upload*, Cl3UploadEntry* main, const char* name, void* object) {
  if (std::strcmp(name, "hit") != 0) return 0;
  static_cast<Cl3MemberCopy*>(main->object)->slots[3].object = object;
  return 1;
}
// The order is fixed by the struct: probe, upload, release, bind.
const Cl3UploadHandler kStandIn = {copyProbe, copyUpload, copyRelease, copyBind};

class Cl3Uploads : public ::testing::Test {
 protected:
  void SetUp() override {
    // The free sizes are read right after the setup, so they are the baseline that TearDown
    // compares with once a test has released its handles.
    ASSERT_EQ(mlMemory::Setup(0x100000, 256, 0x400000, 256), 0);
    interfaceFree_ = mlMemory::GetInterfaceFree();
    resourceFree_ = mlMemory::GetResourceFree();
  }
  void TearDown() override {
    cl3UploadRegisterHandler(kCl3TypeScript, nullptr);
    cl3UploadRegisterHandler(kCl3TypeCwd, nullptr);
    cl3UploadRegisterHandler(kCl3TypeTi, cl3UploadTiHandler());
    // Has to come before mlMemory::Release, while the heaps can still be asked. A handle that a
    // test forgets to release shows up here.
    EXPECT_EQ(mlMemory::GetInterfaceFree(), interfaceFree_) << "the handle was not freed";
    EXPECT_EQ(mlMemory::GetResourceFree(), resourceFree_) << "a copy was not freed";
    mlMemory::Release();
  }

  // Creates a handle over the written container; the image is dropped at once, as loaders do.
  ::Cl3Upload* make(const Cl3Document& d, uint32_t key = 7, void** firstScript = nullptr) {
    std::vector<uint8_t> image = qvtools::writeCl3(d);
    ::Cl3Upload* handle = cl3UploadCreate(image.data(), image.size(), key, firstScript);
    // Overwriting the buffer before it is freed makes a pointer left into it read 0xEE instead of
    // the old bytes, which could otherwise still look right.
    std::fill(image.begin(), image.end(), 0xEE);
    return handle;
  }

  size_t interfaceFree_ = 0, resourceFree_ = 0;
};

// Valid only for an index below the member count and a member that a handler claimed, as the
// result of the lookup is used without a check.
Cl3MemberCopy* copyOf(::Cl3Upload* handle, uint32_t i) {
  return static_cast<Cl3MemberCopy*>(cl3UploadGetMember(handle, i)->object);
}

TEST_F(Cl3Uploads, DuplicateNamesTakeNumberedSuffixes) {
  Cl3Document d;
  for (const char* path : {"a/tex.til", "b\\tex.til", "c/TEX.til", "d/tex.til", "tex.TIL_(1)"})
    d.members.push_back({path, 0, til({"x"}), {}, {}});
  ::Cl3Upload* handle = make(d);
  ASSERT_NE(handle, nullptr);
  // Names compare with case, so "TEX.TIL" needs no suffix although "tex.TIL" exists. The fifth
  // path already reads "tex.TIL_(1)" once its extension is upper-cased; that name went to the
  // second member, so it gets a suffix of its own.
  const char* want[] = {"tex.TIL", "tex.TIL_(1)", "TEX.TIL", "tex.TIL_(2)", "tex.TIL_(1)_(1)"};
  for (uint32_t i = 0; i < 5; ++i) {
    EXPECT_STREQ(cl3UploadGetMember(handle, i)->name, want[i]);
    EXPECT_EQ(cl3UploadGetMember(handle, i)->type, kCl3TypeTi);
  }
  // Copies are registered under their names and the owner key.
  EXPECT_EQ(mlMemory::GetResourceRegistry()->FindByNameAndKey("tex.TIL_(2)", 7), copyOf(handle, 3));
  EXPECT_EQ(cl3UploadRelease(handle), 1);
}

TEST_F(Cl3Uploads, NamesOfAnyLengthBecomeUniqueAndFitTheirField) {
  const std::string longName(300, 'n');
  Cl3Document d;
  // All twelve members have the same path, and its 300 characters before the extension are more
  // than the name field holds.
  for (int i = 0; i < 12; ++i) d.members.push_back({"dir/" + longName + ".til", 0, til({"x"}), {}, {}});
  ::Cl3Upload* handle = make(d);
  ASSERT_NE(handle, nullptr);
  std::set<std::string> names;
  for (uint32_t i = 0; i < 12; ++i) {
    const std::string name = cl3UploadGetMember(handle, i)->name;
    // 127 characters and the terminator make a field of 128.
    EXPECT_LE(name.size(), 127u);
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 12u);
  // Cutting the base at 121 leaves six characters of the 127 for a suffix. The extension is lost
  // in the cut.
  EXPECT_EQ(std::string(cl3UploadGetMember(handle, 0)->name), std::string(121, 'n'));
  const std::string last = cl3UploadGetMember(handle, 11)->name;
  // The first member takes the bare name, so the twelfth is the eleventh repeat: 121 + 5 = 126
  // characters.
  EXPECT_EQ(last.substr(last.size() - 5), "_(11)");
  cl3UploadRelease(handle);
}

TEST_F(Cl3Uploads, AScriptIsTheMainMemberWhereverItLies) {
  // Handlers must be registered before the handle is made, because members are claimed during
  // cl3UploadCreate.
  cl3UploadRegisterHandler(kCl3TypeScript, &kStandIn);
  cl3UploadRegisterHandler(kCl3TypeCwd, &kStandIn);
  Cl3Document d;
  d.members.push_back({"map.cwd", 0, cl3UploadBytesOf("CWDL work"), {}, {}});
  d.members.push_back({"t.til", 0, til({"a"}), {}, {}});
  // Lies at index 2, behind a CWD file and a table, and links to member 1 through slot 0. The
  // second script links back to member 0 through slot 2.
  d.members.push_back({"first.stcm2", 0, cl3UploadBytesOf("STCM2L one"), {{1, 0}}, {}});
  d.members.push_back({"second.stcm2", 0, cl3UploadBytesOf("STCM2L two"), {{0, 2}}, {}});
  void* firstScript = nullptr;
  ::Cl3Upload* handle = make(d, 3, &firstScript);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(cl3UploadGetMainIndex(handle), 2);
  EXPECT_EQ(cl3UploadGetEntry(handle), cl3UploadGetMember(handle, 2));
  // The output parameter receives the object of the first script, not its entry.
  EXPECT_EQ(firstScript, copyOf(handle, 2));
  EXPECT_EQ(cl3UploadGetMember(handle, 0)->type, kCl3TypeCwd);
  // Counting is from zero and within the type: script 1 is member 3, and asking for script 2 gives
  // null.
  EXPECT_EQ(cl3UploadGetNthOfType(handle, kCl3TypeScript, 1), cl3UploadGetMember(handle, 3));
  EXPECT_EQ(cl3UploadGetNthOfType(handle, kCl3TypeScript, 2), nullptr);
  // Each script keeps its own links.
  EXPECT_EQ(copyOf(handle, 2)->slots[0].object, copyOf(handle, 1));
  EXPECT_EQ(copyOf(handle, 3)->slots[2].object, copyOf(handle, 0));
  int payload = 0;
  EXPECT_EQ(cl3UploadBindResource(handle, "hit", &payload), 1);
  // Binding goes to the main member alone, here the first script, whose copyBind puts the object
  // in slot 3.
  EXPECT_EQ(copyOf(handle, 2)->slots[3].object, &payload);
  EXPECT_EQ(cl3UploadBindResource(handle, "miss", &payload), 0);
  cl3UploadRelease(handle);

  // Without a script the CWD file (priority 8) is main; without either, the table.
  d.members.erase(d.members.begin() + 2, d.members.end());
  handle = make(d);
  EXPECT_EQ(cl3UploadGetMainIndex(handle), 0);
  cl3UploadRelease(handle);
  d.members.erase(d.members.begin());
  handle = make(d);
  EXPECT_EQ(cl3UploadGetMainIndex(handle), 0);
  EXPECT_EQ(cl3UploadBindResource(handle, "hit", &payload), 0) << "a table takes no binding";
  cl3UploadRelease(handle);
  EXPECT_EQ(cl3UploadBindResource(nullptr, "hit", &payload), 0);
}

TEST_F(Cl3Uploads, MembersWhoseHandlerIsMissingAreKeptAndCounted) {
  qvtest::LogCapture log;
  Cl3Document d;
  d.members.push_back({"event.stcm2", 0, cl3UploadBytesOf("STCM2L body"), {}, {}});
  d.members.push_back({"voice.acb", 0, cl3UploadBytesOf("@UTF sound"), {}, {}});
  d.members.push_back({"anim.ma", 0, cl3UploadBytesOf("MA anim"), {}, {}});
  d.members.push_back({"t.til", 0, til({"a"}), {}, {}});
  d.members.push_back({"notes.txt", 0, cl3UploadBytesOf("plain"), {}, {}});
  d.members.push_back({"second.Acb2", 0, cl3UploadBytesOf("x"), {}, {}});
  ::Cl3Upload* handle = make(d);
  ASSERT_NE(handle, nullptr);
  // One script, two sound banks and one MA file. The table is claimed by its handler, and
  // notes.txt is of no known type, so neither counts as kept.
  EXPECT_EQ(cl3UploadGetKeptCount(handle), 4u);
  EXPECT_EQ(cl3UploadGetKeptCountOfType(handle, kCl3TypeScript), 1u);
  EXPECT_EQ(cl3UploadGetKeptCountOfType(handle, kCl3TypeAcb), 2u);
  EXPECT_EQ(cl3UploadGetKeptCountOfType(handle, kCl3TypeMa), 1u);
  const Cl3UploadEntry* script = cl3UploadGetMember(handle, 0);
  // The type stays none for a kept member, and only keptType tells what it was recognised as. Code
  // that looks for usable members by type therefore passes it by.
  EXPECT_EQ(script->type, kCl3TypeNone);
  EXPECT_EQ(script->keptType, kCl3TypeScript);
  ASSERT_NE(script->keptBytes, nullptr);
  const auto* kept = static_cast<const Cl3MemberCopy*>(script->keptBytes);
  // The kept bytes are a copy with its own size; the container's buffer has already been
  // overwritten by make.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept->bytes), kept->size), "STCM2L body");
  EXPECT_EQ(cl3UploadGetMember(handle, 4)->keptType, kCl3TypeNone);
  EXPECT_EQ(cl3UploadGetMainIndex(handle), 3) << "kept members are not main";
  EXPECT_TRUE(log.contains("STCM2 script member(s) kept as bytes: no handler is registered for type 5"));
  EXPECT_TRUE(log.contains("ACB sound bank"));
  cl3UploadRelease(handle);
}

TEST_F(Cl3Uploads, SoundBanksAreKnownByTheirExtension) {
  // The extension only has to begin with "acb" in any case, so "c.acbx" counts and "d.ac" does
  // not. A name without a dot is taken whole as its extension, which is why plain "acb" matches,
  // while "e.acb." has nothing after its last dot.
  const struct {
    const char* path;
    int32_t type;
  } cases[] = {{"a.acb", kCl3TypeAcb}, {"dir/B.ACB", kCl3TypeAcb}, {"c.acbx", kCl3TypeAcb}, {"acb", kCl3TypeAcb},
               {"d.ac", kCl3TypeNone}, {"e.acb.", kCl3TypeNone}, {"a", kCl3TypeNone}, {"MA.acb", kCl3TypeAcb}};
  for (const auto& c : cases) EXPECT_EQ(cl3UploadRecognise(reinterpret_cast<const uint8_t*>("xx"), 2, c.path), c.type) << c.path;
  // MA files are known by their first bytes, whatever the extension. In the table above "MA" stood
  // only in the path and did not count.
  EXPECT_EQ(cl3UploadRecognise(reinterpret_cast<const uint8_t*>("MA.."), 4, "x.bin"), kCl3TypeMa);
  EXPECT_EQ(cl3UploadRecognise(reinterpret_cast<const uint8_t*>("TID"), 3, "x.ma"), kCl3TypeTid);
  EXPECT_EQ(cl3UploadRecognise(reinterpret_cast<const uint8_t*>("CWDB"), 4, "x"), kCl3TypeNone) << "CWD needs 'L'";
}

TEST_F(Cl3Uploads, LinkWalksEndAtATargetPastTheMembersAndSkipSlotsPastTheTable) {
  Cl3Document d;
  // Table a has three slots, one for each name. Link {1, 0} fills slot 0, {1, 7} is passed over,
  // {1, 1} fills slot 1 and {99, 2} stops the walk, so {1, 2} is not reached and slot 2 stays
  // null.
  d.members.push_back({"a.til", 0, til({"s0", "s1", "s2"}), {{1, 0}, {1, 7}, {1, 1}, {99, 2}, {1, 2}}, {}});
  d.members.push_back({"b.til", 0, til({"x"}), {}, {}});
  ::Cl3Upload* handle = make(d);
  ASSERT_NE(handle, nullptr);
  const Cl3MemberCopy* a = copyOf(handle, 0);
  ASSERT_EQ(a->slotCount, 3u);
  EXPECT_EQ(a->slots[0].object, copyOf(handle, 1));
  EXPECT_EQ(a->slots[1].object, copyOf(handle, 1)) << "slot 7 was skipped, the walk went on";
  EXPECT_EQ(a->slots[2].object, nullptr) << "target 99 ended the walk";
  Cl3LinkTarget link;
  EXPECT_FALSE(cl3UploadResolveLink(handle, 0, 0, &link)) << "links are resolved while the handle is made";
  cl3UploadRelease(handle);
}

TEST_F(Cl3Uploads, OnlyLittleEndianContainersWithMembersAreTaken) {
  Cl3Document d;
  d.members.push_back({"a.til", 0, til({"x"}), {}, {}});
  d.endian = qv::Endian::Big;
  std::vector<uint8_t> big = qvtools::writeCl3(d);
  EXPECT_EQ(cl3UploadCreate(big.data(), big.size(), 1, nullptr), nullptr);
  ::Cl3Upload* out = nullptr;
  // The refusal that cl3UploadCreate reports as null comes back here as -1, with the handle output
  // left null; success is 1.
  EXPECT_EQ(cl3UnpackFile(big.data(), big.size(), 1, nullptr, &out), -1);
  EXPECT_EQ(out, nullptr);
  Cl3Document empty;
  std::vector<uint8_t> none = qvtools::writeCl3(empty);
  EXPECT_EQ(cl3UploadCreate(none.data(), none.size(), 1, nullptr), nullptr);
  // The magic is right, but four bytes are too few for a header.
  EXPECT_EQ(cl3UploadCreate("CL3L", 4, 1, nullptr), nullptr);
  EXPECT_EQ(cl3UploadCreate(nullptr, 0, 1, nullptr), nullptr);
  d.endian = qv::Endian::Little;
  std::vector<uint8_t> little = qvtools::writeCl3(d);
  ASSERT_EQ(cl3UnpackFile(little.data(), little.size(), 1, nullptr, &out), 1);
  EXPECT_EQ(cl3UploadGetMemberCount(out), 1u);
  EXPECT_EQ(cl3UploadGetMember(out, 1), nullptr);
  EXPECT_EQ(cl3UploadRelease(out), 1);
  // Releasing a null handle is allowed and gives the same 1 as a real release.
  EXPECT_EQ(cl3UploadRelease(nullptr), 1);
}

TEST_F(Cl3Uploads, TablesBindTheirEntriesByName) {
  Cl3Document d;
  d.members.push_back({"t.til", 0, til({"tex/face.tid", "other.tid", "FACE"}), {}, {}});
  ::Cl3Upload* handle = make(d);
  int object = 0;
  // Compares without directory and extension: entry 0, "tex/face.tid", is found as "face", and its
  // slot takes the object.
  EXPECT_EQ(cl3TiBindByName(copyOf(handle, 0), "face", &object), 1);
  EXPECT_EQ(copyOf(handle, 0)->slots[0].object, &object);
  EXPECT_EQ(cl3TiBindByName(copyOf(handle, 0), "nothing", &object), 0);
  cl3UploadRelease(handle);

  qvtools::TiTableDocument tib;
  tib.bigEndian = true;
  tib.entryNames = {"a", "b"};
  const std::vector<uint8_t> b = qvtools::writeTiTable(tib);
  EXPECT_EQ(cl3TiEntryCount(b.data(), static_cast<uint32_t>(b.size())), 2u);
  std::vector<uint8_t> damaged = b;
  // The patch must be written big-endian like the table itself. With this word far beyond the data
  // the count is 0, so a loop over the entries does not start.
  qvtools::patchU32(damaged, 16, 0xFFFFFF00u, qv::Endian::Big);
  EXPECT_EQ(cl3TiEntryCount(damaged.data(), static_cast<uint32_t>(damaged.size())), 0u);
}

TEST(Cl3UploadNames, PathHelpers) {
  char buffer[16];
  // Returns the length that is left, or -1 when there is no dot; the text is copied to the buffer
  // in both cases.
  EXPECT_EQ(cl3StripExtension("dir/file.tid", buffer, sizeof buffer), 8);
  EXPECT_STREQ(buffer, "dir/file");
  EXPECT_EQ(cl3StripExtension("noext", buffer, sizeof buffer), -1);
  EXPECT_STREQ(buffer, "noext");
  // The copy is cut to fit before the dot is looked for: eight bytes hold "a.very.", whose last
  // dot is at 6. The result is not the "a.very.long.path" of a larger buffer.
  EXPECT_EQ(cl3StripExtension("a.very.long.path.name", buffer, 8), 6);
  EXPECT_STREQ(buffer, "a.very");

  cl3GetBaseName("a/b\\c.tid", buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "c.tid");
  cl3GetBaseName("", buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "");
  cl3GetBaseName("x/averyveryverylongname", buffer, 6);
  EXPECT_STREQ(buffer, "avery");

  EXPECT_STREQ(cl3GetExtension("a.tid"), "tid");
  EXPECT_STREQ(cl3GetExtension("noext"), "noext");
  // Callers must allow for null: an empty extension gives it, and so does the one-letter name "a",
  // although the longer "noext" comes back whole.
  EXPECT_EQ(cl3GetExtension("a."), nullptr);
  EXPECT_EQ(cl3GetExtension("a"), nullptr);
  cl3CopyExtension("x.Acb", buffer, 3);
  EXPECT_STREQ(buffer, "Ac");

  // Only the extension is upper-cased; the base name keeps its case.
  cl3PathBaseNameUpperExtension("dir/map01.cwd", buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "map01.CWD");
  cl3PathToName("dir\\tex.face.tid", buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "tex.face");

  // The result does not contain "bank". Its 15 characters and the terminator fill the 16-byte
  // buffer exactly.
  cl3UploadAcb(buffer, sizeof buffer, "bank");
  EXPECT_STREQ(buffer, "mmMemAcbPlayWor");

  // The answers are 1 and -1, both of which count as true in a condition, so they have to be
  // compared.
  EXPECT_EQ(cl3IsTiFormat("TIL", 3), 1);
  EXPECT_EQ(cl3IsTiFormat("TIX", 3), -1);
  EXPECT_EQ(cl3TiFormatKind("TIL", 3), 0);
  EXPECT_EQ(cl3TiFormatKind("TIB", 3), 2);
  EXPECT_EQ(cl3TiFormatKind("TI", 2), 1);
}

TEST(Cl3UploadNames, OffsetWordsStayInsideTheData) {
  qvtools::ByteWriter w;
  // Sixteen zeros and six words make 40 bytes, and the 200 zeros after them bring the data to 240.
  w.zeros(16);
  w.u32(40);   // 16: offset
  w.u32(48);   // 20
  w.u32(48);   // 24: the 148-byte table
  w.u32(1);    // 28: one record
  w.u32(500);  // 32: a 208-byte table outside the data
  w.u32(1);    // 36
  w.zeros(200);
  const std::vector<uint8_t> data = w.take();
  const auto size = static_cast<uint32_t>(data.size());
  EXPECT_EQ(cl3GetDataAt16(data.data(), size), data.data() + 40);
  EXPECT_EQ(cl3GetDataAt24(data.data(), size), data.data() + 48);
  EXPECT_EQ(cl3GetDataAt32(data.data(), size), nullptr);
  EXPECT_EQ(cl3GetDataAt16(nullptr, 0), nullptr);
  // Record 0 covers bytes 48 to 195 and fits in the 240. Index 1 is refused because the word at 28
  // says there is one record.
  EXPECT_EQ(cl3GetRecord148(data.data(), size, 0), data.data() + 48);
  EXPECT_EQ(cl3GetRecord148(data.data(), size, 1), nullptr);
  // Offset 500 is already past the 240 bytes, so the count of 1 beside it does not help.
  EXPECT_EQ(cl3GetRecord208(data.data(), size, 0), nullptr);
  EXPECT_EQ(cl3GetRecord208Data(data.data(), size, 0), nullptr);
}

}  // namespace
