// The SDL2 backend. Keyboard and mouse come from the events the display's message pump takes (seen
// through its native-event hook), controllers from SDL's joystick layer; a device SDL knows as a game
// controller is read through its standard layout, anything else as a plain joystick.

#include <SDL.h>

#include <algorithm>
#include <map>

#include "base/Log.h"
#include "platform/display/Display.h"
#include "platform/input/InputBackend.h"

namespace platform::input {
namespace {

// Game-controller buttons in the order the controller defaults expect (0 the bottom face button).
constexpr SDL_GameControllerButton kPadButtons[] = {
    SDL_CONTROLLER_BUTTON_A,
    SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    SDL_CONTROLLER_BUTTON_GUIDE,
};
// Taken from the table, so it is 11 now and both the pad's description and readPad follow when an
// entry is added. It must stay within the record's 32 buttons.
constexpr int kPadButtonCount = static_cast<int>(sizeof kPadButtons / sizeof kPadButtons[0]);
// Covers axis numbers 0 to 4, the ones readPad fills; Rz and the sliders are not offered for a
// pad.
constexpr int kPadAxisCount = 5;  // X, Y (left stick), Z (triggers), Rx, Ry (right stick)

// Diagonals are tested before single directions, or up with right would stop at 0 instead of
// giving 4500. When only two opposite directions are held the earlier test wins: up and down give
// 0, left and right give 9000.
uint32_t hatAngle(bool up, bool right, bool down, bool left) {
  if (up && right) return 4500;
  if (right && down) return 13500;
  if (down && left) return 22500;
  if (left && up) return 31500;
  if (up) return 0;
  if (right) return 9000;
  if (down) return 18000;
  if (left) return 27000;
  return kPovCentred;
}

// SDL numbers the buttons left 1, middle 2, right 3; the game's mouse has left 0, right 1, middle 2.
int mouseButtonIndex(uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT:
      return 0;
    case SDL_BUTTON_RIGHT:
      return 1;
    case SDL_BUTTON_MIDDLE:
      return 2;
    default:
      // Side buttons shift down by one, 4 to 3 and 8 to 7, which fills the record's eight slots.
      // Anything else gives -1, which ButtonLatch ignores.
      return sdlButton >= 4 && sdlButton <= 8 ? sdlButton - 1 : -1;
  }
}

// One controller as found by the last enumerate, kept so that open can turn an identity back into
// SDL's device index. The index is a position in SDL's list and holds only while that list is
// unchanged, so enumerate has to run again after a device change and before open.
struct Known {
  Guid guid;
  int index = 0;
  bool controller = false;
};

// Owns one SDL handle: the pad if it is set, otherwise the joystick. A pad's joystick is borrowed
// so that attachment can be tested the same way for both kinds.
struct Opened {
  SDL_GameController* pad = nullptr;
  SDL_Joystick* joystick = nullptr;  // the pad's own joystick when pad is set
};

// Keyboard and mouse state is pushed in by events and collected by reads, while controllers are
// queried through the handles in opened_. The working order is init, enumerate, open, then reads.
// Events and reads touch the same fields without a lock, so both must happen on one thread.
class SdlInput final : public InputBackend {
 public:
  bool init() override {
    // Controllers are read in the background, as the game always did.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) {
      QV_LOG_ERROR("input: SDL joystick support did not start: %s", SDL_GetError());
      quitSdlIfUnused();
      return false;
    }
    // Registered only after SDL has started, so a failed init leaves no hook pointing at this
    // object.
    display::addNativeEventHook(&SdlInput::hook, this);
    return true;
  }

  void shutdown() override {
    // The hook goes first so that no event reaches the object during teardown. Handles are closed
    // while the joystick subsystem is still up, because they are not valid after it stops.
    display::removeNativeEventHook(&SdlInput::hook, this);
    for (auto& [key, o] : opened_) closeOpened(o);
    opened_.clear();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    quitSdlIfUnused();
  }

  void enumerate(std::vector<DeviceDesc>& out) override {
    out.clear();
    out.push_back(keyboardDesc());
    out.push_back(mouseDesc());
    // Emptied before the loop because instanceGuid counts same-model devices among the entries
    // added so far.
    known_.clear();
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i) {
      Known k;
      k.index = i;
      k.controller = SDL_IsGameController(i) == SDL_TRUE;
      k.guid = instanceGuid(i);
      if (k.controller) {
        const char* name = SDL_GameControllerNameForIndex(i);
        out.push_back(joystickDesc(DeviceType::Gamepad, k.guid, name != nullptr ? name : "Game Controller",
                                   kPadAxisCount, kPadButtonCount, 1));
      } else {
        // A plain joystick must be opened to learn its axis, button and hat counts. SDL counts
        // references, so the close below does not disturb a handle that open still holds. A device
        // that will not open is left out of both the list and known_.
        SDL_Joystick* j = SDL_JoystickOpen(i);
        if (j == nullptr) continue;
        const char* name = SDL_JoystickName(j);
        out.push_back(joystickDesc(DeviceType::Joystick, k.guid, name != nullptr ? name : "Joystick",
                                   SDL_JoystickNumAxes(j), SDL_JoystickNumButtons(j),
                                   SDL_JoystickNumHats(j)));
        SDL_JoystickClose(j);
      }
      known_.push_back(k);
    }
  }

  bool open(const DeviceDesc& desc) override {
    // There is nothing to open for these two: their state arrives through the event hook.
    if (desc.type == DeviceType::Keyboard || desc.type == DeviceType::Mouse) return true;
    for (const Known& k : known_) {
      if (!(k.guid == desc.instance)) continue;
      Opened o;
      if (k.controller) {
        o.pad = SDL_GameControllerOpen(k.index);
        o.joystick = o.pad != nullptr ? SDL_GameControllerGetJoystick(o.pad) : nullptr;
      } else {
        o.joystick = SDL_JoystickOpen(k.index);
      }
      if (o.joystick == nullptr) {
        QV_LOG_WARN("input: cannot open \"%s\": %s", desc.name.c_str(), SDL_GetError());
        // A pad could have opened without yielding a joystick, so the cleanup runs on failure too;
        // with no handle at all it only resets the struct.
        closeOpened(o);
        return false;
      }
      opened_[guidText(desc.instance)] = o;
      return true;
    }
    return false;
  }

  void close(const Guid& instance) override {
    auto it = opened_.find(guidText(instance));
    if (it == opened_.end()) return;
    closeOpened(it->second);
    opened_.erase(it);
  }

  bool attached(const Guid& instance) override {
    if (instance == systemKeyboardGuid() || instance == systemMouseGuid()) return true;
    auto it = opened_.find(guidText(instance));
    // A controller that is listed but has not been opened reports false here, because only opened_
    // is consulted.
    return it != opened_.end() && SDL_JoystickGetAttached(it->second.joystick) == SDL_TRUE;
  }

  int32_t readKeyboard(uint8_t (&keys)[kKeyCount]) override {
    for (int i = 0; i < kKeyCount; ++i) keys[i] = keys_.take(i);
    return kInputOk;
  }

  int32_t readMouse(MouseData& out) override {
    out.x = motionX_;
    out.y = motionY_;
    out.wheel = wheel_;
    motionX_ = motionY_ = wheel_ = 0;
    for (int i = 0; i < kMouseButtonCount; ++i) out.buttons[i] = buttons_.take(i);
    out.cursorX = cursorX_;
    out.cursorY = cursorY_;
    out.inWindow = false;
    // Without mouse focus the last known cursor position is returned and inWindow stays false.
    SDL_Window* focus = SDL_GetMouseFocus();
    if (focus != nullptr) {
      int x = 0, y = 0, w = 0, h = 0, dw = 0, dh = 0;
      SDL_GetMouseState(&x, &y);
      SDL_GetWindowSize(focus, &w, &h);
      SDL_GL_GetDrawableSize(focus, &dw, &dh);
      // Window points to client pixels (they differ on high-density screens).
      const float sx = w > 0 && dw > 0 ? static_cast<float>(dw) / w : 1.0f;
      const float sy = h > 0 && dh > 0 ? static_cast<float>(dh) / h : 1.0f;
      // With a 960 x 540 window drawn at 1920 x 1080 both factors are 2, so point (100, 50)
      // becomes pixel (200, 100). The remembered position is updated as well, for reads made after
      // focus has gone.
      out.cursorX = cursorX_ = x * sx;
      out.cursorY = cursorY_ = y * sy;
      out.inWindow = x >= 0 && y >= 0 && x < w && y < h;
    }
    return kInputOk;
  }

  int32_t readJoystick(const Guid& instance, RawJoystick& out) override {
    auto it = opened_.find(guidText(instance));
    if (it == opened_.end() || SDL_JoystickGetAttached(it->second.joystick) != SDL_TRUE) {
      return kInputErrNotAcquired;
    }
    // Starting from defaults leaves axes the device lacks at 0 and its missing hats centred. The
    // values read below date from SDL's last joystick update, which pumping events performs;
    // nothing here refreshes them.
    out = RawJoystick{};
    const Opened& o = it->second;
    if (o.pad != nullptr) {
      readPad(o.pad, out);
    } else {
      readPlain(o.joystick, out);
    }
    return kInputOk;
  }

  bool rumble(const Guid& instance, uint16_t low, uint16_t high, uint32_t milliseconds) override {
    auto it = opened_.find(guidText(instance));
    if (it == opened_.end() || SDL_JoystickGetAttached(it->second.joystick) != SDL_TRUE) return false;
    const Opened& o = it->second;
    const int r = o.pad != nullptr ? SDL_GameControllerRumble(o.pad, low, high, milliseconds)
                                   : SDL_JoystickRumble(o.joystick, low, high, milliseconds);
    return r == 0;
  }

  bool warpCursor(float x, float y) override {
    SDL_Window* w = SDL_GetMouseFocus();
    // The cursor may be outside the window, so the window with keyboard focus is used next; with
    // neither there is no window to place it in.
    if (w == nullptr) w = SDL_GetKeyboardFocus();
    if (w == nullptr) return false;
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(w, &ww, &wh);
    SDL_GL_GetDrawableSize(w, &dw, &dh);
    // The inverse of the scaling in readMouse: with a 960-point window drawn 1920 pixels wide the
    // factor is 0.5, so pixel 200 becomes point 100. The cast below drops any fraction.
    const float sx = dw > 0 ? static_cast<float>(ww) / dw : 1.0f;
    const float sy = dh > 0 ? static_cast<float>(wh) / dh : 1.0f;
    SDL_WarpMouseInWindow(w, static_cast<int>(x * sx), static_cast<int>(y * sy));
    return true;
  }

  uint32_t keyCharacter(int keyCode) override {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return usLayoutCharacter(keyCode);
    const int scancode = scancodeFromKeyCode(keyCode);
    if (scancode == 0) return 0;
    // The code fixes the key's position and the current layout decides the character: 0x10 gives q
    // on a US layout and a on a French one. Accented letters and arrows have values above 126 and
    // give 0.
    const SDL_Keycode key = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
    // Only plain printable characters make a name; space and delete have table names instead.
    return key > 32 && key < 127 ? static_cast<uint32_t>(key) : 0;
  }

 private:
  // The context is the object passed to addNativeEventHook, and the event pointer must refer to an
  // SDL_Event, since neither cast is checked.
  static void hook(const void* nativeEvent, void* context) {
    static_cast<SdlInput*>(context)->onEvent(*static_cast<const SDL_Event*>(nativeEvent));
  }

  void onEvent(const SDL_Event& e) {
    switch (e.type) {
      case SDL_KEYDOWN:
        // Repeats are skipped because one arriving after a read would set the latch again, and the
        // key, once released, would read as down one extra time. Scancodes outside the table come
        // back as 0 and share slot 0, which no table key uses.
        if (e.key.repeat == 0) keys_.press(keyCodeFromScancode(e.key.keysym.scancode));
        break;
      case SDL_KEYUP:
        keys_.release(keyCodeFromScancode(e.key.keysym.scancode));
        break;
      case SDL_MOUSEMOTION:
        motionX_ += e.motion.xrel;
        motionY_ += e.motion.yrel;
        break;
      case SDL_MOUSEBUTTONDOWN:
        buttons_.press(mouseButtonIndex(e.button.button));
        break;
      case SDL_MOUSEBUTTONUP:
        buttons_.release(mouseButtonIndex(e.button.button));
        break;
      case SDL_MOUSEWHEEL: {
        // SDL reports the wheel with its sign reversed when scrolling is flipped, so the sign is
        // turned back: a flipped -1 adds 256, the same as an ordinary 1.
        const int32_t notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        wheel_ += notches * 256;
        break;
      }
      default:
        break;
    }
  }

  // The model's identity, told apart from other attached devices of the same model by their order.
  Guid instanceGuid(int index) {
    const SDL_JoystickGUID model = SDL_JoystickGetDeviceGUID(index);
    uint8_t bytes[16];
    std::copy(model.data, model.data + 16, bytes);
    int earlier = 0;
    for (const Known& k : known_) {
      const SDL_JoystickGUID other = SDL_JoystickGetDeviceGUID(k.index);
      if (std::equal(other.data, other.data + 16, model.data)) ++earlier;
    }
    // The first device of a model keeps its bytes, the second has the last byte XORed with 1, the
    // third with 2, so identical controllers get different identities. The number follows SDL's
    // order, so it can shift when an earlier twin is unplugged.
    bytes[15] = static_cast<uint8_t>(bytes[15] ^ earlier);
    return guidFromBytes(bytes);
  }

  static void readPad(SDL_GameController* pad, RawJoystick& out) {
    out.axis[kAxisX] = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
    out.axis[kAxisY] = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
    // Both triggers share Z: the left one pushes it up, the right one down.
    const int32_t lt = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    const int32_t rt = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    // Each trigger runs from 0 to 32767, so the left alone reaches 32767, the right alone -32767,
    // and both fully pressed cancel to 0.
    out.axis[kAxisZ] = std::clamp(lt - rt, -32768, 32767);
    out.axis[kAxisRx] = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX);
    out.axis[kAxisRy] = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY);
    for (int i = 0; i < kPadButtonCount; ++i) {
      out.buttons[i] = SDL_GameControllerGetButton(pad, kPadButtons[i]) != 0 ? 0x80 : 0;
    }
    out.pov[0] = hatAngle(SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_UP) != 0,
                          SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT) != 0,
                          SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN) != 0,
                          SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT) != 0);
  }

  static void readPlain(SDL_Joystick* j, RawJoystick& out) {
    // A device may have more axes, hats or buttons than the record has room for; the limits here
    // and below keep the writes inside the arrays and ignore the surplus.
    const int axes = std::min(SDL_JoystickNumAxes(j), kJoystickAxes);
    for (int i = 0; i < axes; ++i) out.axis[i] = SDL_JoystickGetAxis(j, i);
    const int hats = std::min(SDL_JoystickNumHats(j), kJoystickPovs);
    for (int i = 0; i < hats; ++i) {
      // A hat is a set of direction bits, so a diagonal arrives as two bits: up with right becomes
      // 4500.
      const Uint8 h = SDL_JoystickGetHat(j, i);
      out.pov[i] = hatAngle((h & SDL_HAT_UP) != 0, (h & SDL_HAT_RIGHT) != 0, (h & SDL_HAT_DOWN) != 0,
                            (h & SDL_HAT_LEFT) != 0);
    }
    const int buttons = std::min(SDL_JoystickNumButtons(j), kJoystickButtons);
    for (int i = 0; i < buttons; ++i) out.buttons[i] = SDL_JoystickGetButton(j, i) != 0 ? 0x80 : 0;
  }

  // Closing the pad also releases its joystick, so only one branch may run. Clearing the struct
  // afterwards makes a second call harmless.
  static void closeOpened(Opened& o) {
    if (o.pad != nullptr) {
      SDL_GameControllerClose(o.pad);
    } else if (o.joystick != nullptr) {
      SDL_JoystickClose(o.joystick);
    }
    o = Opened{};
  }

  static void quitSdlIfUnused() {
    // SDL is shared by the whole process, so it is shut down fully only when no subsystem is left
    // running; a display still using video keeps it alive.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  }

  std::vector<Known> known_;
  std::map<std::string, Opened> opened_;
  ButtonLatch keys_;
  ButtonLatch buttons_;
  int32_t motionX_ = 0;
  int32_t motionY_ = 0;
  int32_t wheel_ = 0;
  float cursorX_ = 0.0f;
  float cursorY_ = 0.0f;
};

}  // namespace

std::unique_ptr<InputBackend> makeSdlInputBackend() { return std::make_unique<SdlInput>(); }

}  // namespace platform::input
