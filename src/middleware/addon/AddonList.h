#pragma once
// The installed add-ons. At start a thread "GameDataListup" tries add-on numbers 1 to 256: it mounts
// each one, reads its information text "DLC%03d.txt" (name, list lines, description) and registers
// the add-on's files with the data-path layer. Game code reads the records afterwards.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct GdatFileCommand;

constexpr int32_t kAddonMax = 256;
constexpr size_t kAddonNameMax = 128;
constexpr size_t kAddonDescriptionMax = 1391;
constexpr size_t kAddonLineMax = 512;

// What an information text holds.
struct AddonInfo {
  int32_t number = 0;              // from the first three characters
  std::string name;                // rest of the first line
  std::vector<std::string> lines;  // up to the first line that starts with ';'
  std::string description;         // the lines after it, joined by "#n"
};

// Parses an information text (8-bit, lines ended by CR, LF or any run of them; text ends at a zero
// byte or `size`). False when the first line does not start with a non-zero three-digit number and a
// ','.
bool addonParseInfoText(std::string_view text, AddonInfo& out);

struct AddonListThreadParams {
  int32_t priority = 184;
  int32_t affinity = 0x70000;
};

// Refused while a listing runs or after one completed.
bool addonListStart(const AddonListThreadParams* params);
bool addonListIsComplete();
bool addonListExists();
// Waits for the listing to end, frees the list and empties the data-path layer's file table.
void addonListStopAndFree();

// Accessors by add-on number 1 to 256 (others answer 0 or null).
bool addonIsMounted(int32_t n);
bool addonIsInfoUsable(int32_t n);  // read and parsed
int32_t addonGetInfoNumber(int32_t n);
int32_t addonGetReadStatus(int32_t n);
const char* addonGetName(int32_t n);
const char* addonGetDescription(int32_t n);
bool addonHasDescription(int32_t n);
int32_t addonGetLineCount(int32_t n);
const char* addonGetLine(int32_t n, int32_t j);
bool addonHasArchives(int32_t n);
const char* addonGetMountName(int32_t n);

// Parses `text` into record n; 1 parsed, 0 refused.
int32_t addonParseInfo(int32_t n, const char* text);
// Whether the information text of add-on n exists: in the first configured add-on folder that holds
// it (its name goes to subFolder, at most 15 characters) or else at the add-on's root (subFolder empty).
bool addonFindInfoFile(int32_t n, char* subFolder, size_t subFolderSize, const char* mountName);

// Reads one information text through an add-on file command.
class DLCRead {
 public:
  DLCRead() = default;
  virtual ~DLCRead();
  DLCRead(const DLCRead&) = delete;
  DLCRead& operator=(const DLCRead&) = delete;

  // Refused while a command is open.
  bool Start(int32_t n, const char* path);
  // 0 or 1 still working, 3 read, 5 no command, -1 failed.
  int32_t Run();
  void Release();

  const uint8_t* data() const { return data_.get(); }
  uint32_t size() const { return size_; }

 private:
  GdatFileCommand* command_ = nullptr;
  std::unique_ptr<uint8_t[]> data_;
  uint32_t size_ = 0;
  int32_t step_ = 0;
};
