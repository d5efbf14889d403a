// System settings inside the save image: one table of (offset, width, range, default) behind the
// getters and clamping setters.

#include "database/state/DbSettings.h"

#include "database/state/DbSaveImage.h"
#include "graphics/device/GrFunctions.h"
#include "middleware/sound/MmCore.h"

namespace {

// The values index kDefs, so a new setting needs its row at the same position there, before
// kSettingCount.
enum Setting : int32_t {
  kOutputMode,
  kBgmVolume,
  kSeVolume,
  kVoiceVolume,
  kMovieVolume,
  kVoiceLanguage,
  kAdjustA,
  kAdjustB,
  kScreenAdjust1,
  kScreenAdjust2,
  kColour0,
  kColour1,
  kColour2,
  kBattleValue,
  kCameraSpeed,
  kSpareValue,
  kTextSpeed,
  kAutoWait,
  kScaleValue,
  kBattleCamera,
  kSettingCount,
};

// Describes where one setting lives and what it accepts; get and set work from this alone.
struct SettingDef {
  uint32_t offset;  // within the settings block
  int32_t bytes;    // 1 or 4
  bool isSigned;
  int32_t min;
  int32_t max;
  // Also the value get returns while there is no save image.
  int32_t def;
  bool reset;  // whether dbResetSettings writes the default
};

// Rows follow the enum order, while the offsets are the saved layout and must not move. Byte 20 is
// missing from the table because it holds the option flags. The last row uses byte 27, which makes
// the block 28 bytes long.
constexpr SettingDef kDefs[kSettingCount] = {
    {0, 4, false, 0, 2, 1, true},        // output mode
    {4, 1, false, 0, 100, 70, true},     // BGM volume
    {5, 1, false, 0, 100, 50, true},     // sound-effect volume
    {6, 1, false, 0, 100, 80, true},     // voice volume
    {7, 1, false, 0, 100, 70, true},     // movie volume
    {8, 4, false, 0, 1, 1, true},        // voice language
    {12, 1, true, -127, 127, 0, true},   // adjust A
    {13, 1, true, -127, 127, 0, true},   // adjust B
    {14, 1, true, -127, 127, 0, true},   // screen adjust 1
    {15, 1, true, -127, 127, 0, true},   // screen adjust 2
    {16, 1, false, 0, 255, 255, true},   // colour 0
    {17, 1, false, 0, 255, 255, true},   // colour 1
    {18, 1, false, 0, 255, 255, true},   // colour 2
    {21, 1, false, 0, 100, 60, true},    // battle value
    {22, 1, false, 0, 100, 50, true},    // camera speed
    {23, 1, false, 0, 100, 50, true},    // spare value
    {24, 1, false, 0, 3, 0, true},       // text speed
    {25, 1, false, 0, 100, 0, true},     // auto wait
    {26, 1, false, 0, 100, 100, true},   // scale value
    {27, 1, false, 0, 1, 0, false},      // battle camera: kept over a reset
};

// Offset of the option flag byte inside the settings block.
constexpr uint32_t kOptionFlags = 20;
// Bits 1, 2, 3 and 5, together 0x2E. Bits 0, 6 and 7 are in neither mask, so a reset leaves them
// as they are.
constexpr uint8_t kResetClearBits = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 5);
constexpr uint8_t kResetSetBits = 1u << 4;

// Returns the stored value without clamping, since the range is applied on writing.
int32_t get(Setting s) {
  const uint8_t* image = dbGetSaveImage();
  if (image == nullptr) return kDefs[s].def;
  const size_t at = dbimg::kSettings + kDefs[s].offset;
  if (kDefs[s].bytes == 4) return dbImageGetI32(image, at);
  // The sign must be restored for the adjust values: a stored byte of 246 reads as -10 when signed
  // and as 246 otherwise.
  return kDefs[s].isSigned ? static_cast<int32_t>(static_cast<int8_t>(image[at])) : static_cast<int32_t>(image[at]);
}

// Also returns true without a save image, in which case the value is dropped.
bool set(Setting s, int32_t v) {
  uint8_t* image = dbGetSaveImage();
  if (image == nullptr) return true;
  const SettingDef& d = kDefs[s];
  // Clamping has to come before the cast to a byte: a volume of 300 becomes 100, where the bare
  // cast would store 44.
  if (v < d.min) v = d.min;
  if (v > d.max) v = d.max;
  const size_t at = dbimg::kSettings + d.offset;
  if (d.bytes == 4) {
    dbImageSetI32(image, at, v);
  } else {
    image[at] = static_cast<uint8_t>(v);
  }
  return true;
}

int32_t getFlag(int32_t bit) {
  const uint8_t* image = dbGetSaveImage();
  return image != nullptr ? (image[dbimg::kSettings + kOptionFlags] >> bit) & 1 : 0;
}

// Changes one bit of the shared byte and keeps the others; any non-zero value sets it.
bool setFlag(int32_t bit, int32_t on) {
  uint8_t* image = dbGetSaveImage();
  if (image == nullptr) return true;
  uint8_t& b = image[dbimg::kSettings + kOptionFlags];
  b = static_cast<uint8_t>(on != 0 ? (b | (1u << bit)) : (b & ~(1u << bit)));
  return true;
}

}  // namespace

bool dbResetSettings() {
  uint8_t* image = dbGetSaveImage();
  if (image == nullptr) return false;
  for (int32_t s = 0; s < kSettingCount; ++s) {
    // Goes through set, so defaults are written with the same width and clamping as player
    // choices.
    if (kDefs[s].reset) set(static_cast<Setting>(s), kDefs[s].def);
  }
  uint8_t& flags = image[dbimg::kSettings + kOptionFlags];
  // Clears first and sets afterwards: 0x2F becomes 0x01 and then 0x11.
  flags = static_cast<uint8_t>((flags & ~kResetClearBits) | kResetSetBits);
  return dbApplySettings();
}

// The setters only write the image, so this has to run after a change before the sound manager and
// the screen follow it.
bool dbApplySettings() {
  mmSetOutputMode(get(kOutputMode));
  // Volumes are stored as percent and passed on as a fraction, so 70 becomes about 0.7.
  mmSetBgmVolume(static_cast<float>(get(kBgmVolume)) * 0.01f);
  mmSetSeVolume(static_cast<float>(get(kSeVolume)) * 0.01f);
  mmSetVoiceVolume(static_cast<float>(get(kVoiceVolume)) * 0.01f);
  mmSetMovieVolume(static_cast<float>(get(kMovieVolume)) * 0.01f);
  const int32_t height = grGetScreenHeight();
  // The height is a divisor below. Without a positive one the scale is left alone, while the sound
  // settings have already been applied.
  if (height > 0) {
    const float h = static_cast<float>(height);
    // The adjustment is taken as a share of the screen height: 54 at a height of 1080 gives a
    // scale of 0.95, and -54 gives 1.05.
    grSetResolutionScale(1.0f - static_cast<float>(get(kScreenAdjust1)) / h,
                         1.0f - static_cast<float>(get(kScreenAdjust2)) / h);
  }
  return true;
}

// Generates the getter and setter pair for a table row; the pasted name must match the header's
// declaration.
#define QV_SETTING(Name, Id)                          \
  int32_t dbGetConfig##Name() { return get(Id); }     \
  bool dbSetConfig##Name(int32_t v) { return set(Id, v); }
QV_SETTING(OutputMode, kOutputMode)
QV_SETTING(BgmVolume, kBgmVolume)
QV_SETTING(SeVolume, kSeVolume)
QV_SETTING(VoiceVolume, kVoiceVolume)
QV_SETTING(MovieVolume, kMovieVolume)
QV_SETTING(VoiceLanguage, kVoiceLanguage)
QV_SETTING(AdjustA, kAdjustA)
QV_SETTING(AdjustB, kAdjustB)
QV_SETTING(ScreenAdjust1, kScreenAdjust1)
QV_SETTING(ScreenAdjust2, kScreenAdjust2)
QV_SETTING(Colour0, kColour0)
QV_SETTING(Colour1, kColour1)
QV_SETTING(Colour2, kColour2)
QV_SETTING(BattleValue, kBattleValue)
QV_SETTING(CameraSpeed, kCameraSpeed)
QV_SETTING(SpareValue, kSpareValue)
QV_SETTING(TextSpeed, kTextSpeed)
QV_SETTING(AutoWait, kAutoWait)
QV_SETTING(ScaleValue, kScaleValue)
QV_SETTING(BattleCamera, kBattleCamera)
#undef QV_SETTING

float dbGetConfigScale() { return 0.5f + static_cast<float>(get(kScaleValue)) * 0.005f; }
bool dbGetConfigAlwaysFalse() { return false; }

// The flag accessors differ only in the bit number, which is part of the save layout.
int32_t dbGetConfigFlag0() { return getFlag(0); }
bool dbSetConfigFlag0(int32_t on) { return setFlag(0, on); }
int32_t dbGetConfigCameraInvertX() { return getFlag(1); }
bool dbSetConfigCameraInvertX(int32_t on) { return setFlag(1, on); }
int32_t dbGetConfigCameraInvertY() { return getFlag(2); }
bool dbSetConfigCameraInvertY(int32_t on) { return setFlag(2, on); }
bool dbSetConfigFlag3(int32_t on) { return setFlag(3, on); }
int32_t dbGetConfigMapRotate() { return getFlag(4); }
bool dbSetConfigMapRotate(int32_t on) { return setFlag(4, on); }
int32_t dbGetConfigFlag5() { return getFlag(5); }
bool dbSetConfigFlag5(int32_t on) { return setFlag(5, on); }

// Shares byte 23 with the spare value, so writing either one changes both.
int32_t dbGetDungeonCameraZoom() { return dbGetConfigSpareValue(); }
bool dbSetDungeonCameraZoom(int32_t percent) { return dbSetConfigSpareValue(percent); }
