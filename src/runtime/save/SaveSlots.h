#pragma once
// The 50 save slots in the store. Slot n is the pair "data%04d.sav" (the caller's save image) and
// "data%04d.savslot" (its slot file, SlotFile.h); the save folder is empty, so these are the store
// names themselves. A save writes both files under pending names ("data%04d.sav.new",
// "data%04d.savslot.new"), syncs them, and then switches them in, data file first. Once the pending
// slot file is on the disk the new save counts; a save cut short at any point leaves either the
// previous pair or the new one readable and complete, and the next read or save (and the service's
// start) finishes or undoes the switch. A folder, pipe, device or link at any of the four names is
// never read, waited on, replaced or removed: it is logged, the slot cannot be saved to, and it reads
// as missing when it stands at the data or slot file's name. Every call holds the kernel's file lock.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kSaveSlotCount = 50;

enum class SlotState : int32_t {
  Usable = 0,
  Missing = 1,  // either file is missing, empty, cannot be read, or is not a regular file
  Damaged = 2,  // the slot file is not 884 bytes, is not a slot file, or a digest differs
};

enum class SaveWrite {
  Ok,
  NoSpace,      // the store is full (or a file-size limit was reached)
  WriteFailed,  // any other write error: a read-only store, no permission, a device error, no store, or
                // a file of the slot (pending ones too) that is not a regular file
  BadRequest,   // no slot information, no data, or a file name that is not a save file's
};

// What the game's save flow hands over: the slot information (844 bytes; the slot id is not used) and
// the data file (its code-page-932 name, "data%04d.sav", and bytes; the offset is not used: every save
// writes the whole file).
struct SaveSlotParam {
  int32_t slotId = 0;
  const uint8_t* info = nullptr;
};
struct SaveDataFile {
  const char* name = nullptr;
  const void* data = nullptr;
  uint32_t size = 0;
  uint64_t offset = 0;
};

// The save folder: empty (wide and narrow forms).
const wchar_t* saveGetFolder();
const char* saveGetFolderNarrow();
// The names of slot n's data and slot files, after the save folder. False for n outside 0..49.
bool saveGetFileNames(int32_t slot, std::wstring& dataName, std::wstring& slotName);
bool saveGetFileNamesNarrow(int32_t slot, std::string& dataName, std::string& slotName);

// Writes the slot file (with the save time set to now; the caller's information is not changed) and
// the data file as one save.
SaveWrite saveWriteSlot(const SaveSlotParam& param, const SaveDataFile& file);
// The same for slot n with the image as its data (the game-state layer's way in).
SaveWrite saveWriteSlotImage(int32_t slot, const uint8_t* info, const void* image, size_t size);

// Checks slot n. When usable, copies its 844 bytes of information to infoOut (when not null) with the
// texts terminated, the subtitle in the current text language and the detail as text (through the
// host, below).
SlotState saveReadSlot(int32_t slot, uint8_t* infoOut);
// The same, and the data file's bytes (exactly those the digest was checked on) in imageOut.
SlotState saveLoadSlot(int32_t slot, uint8_t* infoOut, std::vector<uint8_t>& imageOut);

// Finishes or undoes the switch of every slot that a cut-short save left pending; the number of
// slots that had one.
int32_t saveRecoverSlots();

// The database's and the game flow's help with reading slots back, registered when they start; until
// then the subtitle and detail stay as stored.
struct SaveHost {
  // The stored name in the current text language, or an empty text when the name is not known.
  const char* (*localiseName)(const char* name) = nullptr;
  // The detail text (at most size - 1 characters) of the save summary stored in the detail field;
  // false when the summary is not one.
  bool (*makeDetail)(const uint8_t* summary, char* textOut, size_t size) = nullptr;
};
void saveSetHost(const SaveHost& host);
SaveHost saveGetHost();  // for owners that fill only their own members

// Stages of a save, for tests that stop the program in between.
enum class SaveWriteStage {
  Begin,         // nothing written yet
  DataPending,   // the pending data file is on the disk
  SlotPending,   // the pending slot file is on the disk: the new save counts from here
  DataSwitched,  // the data file has its new content
  Done,          // the slot file has its new content
};
using SaveWriteProbe = void (*)(SaveWriteStage stage, void* context);
void saveSetWriteProbe(SaveWriteProbe probe, void* context);
