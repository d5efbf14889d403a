#pragma once
// The slot file of a save slot ("data%04d.savslot"): 884 bytes, little-endian, no padding.
//   0  "SAVE"
//   4  version, four ASCII decimal digits ("0001")
//   8  digest A: MD5 of the 844 bytes of slot information followed by the 8-byte slot key
//  24  digest B: MD5 of the whole data file
//  40  slot information (844 bytes, fields below)
// A version-0 file's digest A covers only the first 40 bytes of the information, without the key.
// This file knows the format only; SaveSlots.h keeps slot files and data files on the store.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os/Md5.h"
#include "sources/kernel/ConsoleServices.h"

constexpr size_t kSlotFileSize = 884;
constexpr size_t kSlotInfoSize = 844;
constexpr size_t kSlotFileInfoOffset = 40;
constexpr size_t kSlotKeySize = 8;
constexpr int32_t kSlotFileVersion = 1;
// Bytes of information that digest A of a version-0 file covers.
constexpr size_t kSlotV0DigestSpan = 40;

// Fields of the slot information.
constexpr size_t kSlotInfoStatusOffset = 0;  // uint32: 0 usable, 1 damaged (set when read back)
constexpr size_t kSlotInfoTimeOffset = 780;  // uint16 year, month, day, hour, minute, second; uint32 µs
constexpr size_t kSlotInfoTimeSize = 16;

// The text fields, each zero-terminated within its bytes.
enum class SlotText { Title, Subtitle, Detail, IconPath };
struct SlotTextField {
  size_t offset;
  size_t size;
};
SlotTextField slotTextField(SlotText which);

constexpr uint32_t kSlotStatusUsable = 0;
constexpr uint32_t kSlotStatusDamaged = 1;

// The outcome of checking a slot file against its data file.
struct SlotFileCheck {
  bool usable = false;
  int32_t version = -1;       // -1 when the four characters are not decimal digits
  bool infoDigestOk = false;  // digest A
  bool dataDigestOk = false;  // digest B
  const char* reason = "";    // why it is damaged; empty when usable
};

// Checks size, magic, version and both digests. Any size and content is accepted as input.
SlotFileCheck slotFileCheck(const uint8_t* slot, size_t slotSize, const uint8_t* data, size_t dataSize);
// The 884 bytes of a current-version slot file for the information (844 bytes, taken as it is) and
// the data.
void slotFileBuild(const uint8_t* info, const uint8_t* data, size_t dataSize, uint8_t* out);
// Digest A of the information as a file of that version expects it.
platform::os::Md5Digest slotInfoDigest(const uint8_t* info, int32_t version);
// The version of a slot file's four version characters, or -1.
int32_t slotFileVersion(const uint8_t* versionChars);

// Reading and writing the information's fields (info points at 844 bytes) -----------------------------
uint32_t slotInfoStatus(const uint8_t* info);
void slotInfoSetStatus(uint8_t* info, uint32_t status);
// The text up to its terminator or the end of its field.
std::string slotInfoText(const uint8_t* info, SlotText which);
// Stores the text cut to the field's size less one, zero-filling the rest of the field.
void slotInfoSetText(uint8_t* info, SlotText which, std::string_view text);
KernelDateTime slotInfoSaveTime(const uint8_t* info);
void slotInfoSetSaveTime(uint8_t* info, const KernelDateTime& time);
// Ends every text field with a zero inside the field, so a field read as a C text never runs into
// the next one.
void slotInfoTerminateTexts(uint8_t* info);
