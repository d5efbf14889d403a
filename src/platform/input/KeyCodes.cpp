// The fixed table between the set-1 key codes the game stores and SDL's (USB usage) scancodes, and
// the US layout's characters for the null backend.

#include <SDL_scancode.h>

#include "platform/input/InputBackend.h"

namespace platform::input {
namespace {

// Translates key identities by scanning a single table whose rows tie a stored key code to an SDL
// scancode and a US character. An event's scancode becomes a stored code on the way in, and a
// stored code becomes a scancode or a character when a key has to be named. The same rows also
// produce the keyboard's object list, so adding or dropping a row changes the conversions, the
// characters and the reported key count together. Nothing here changes at run time. A failed
// lookup gives 0, which is unambiguous because no row uses code 0 or scancode 0.
struct KeyPair {
  uint8_t code;
  SDL_Scancode scancode;
  char character;  // US layout, no modifier; 0 for keys that type nothing shown
};

// Codes and scancodes must each stay unique, because a lookup stops at the first matching row and
// a later duplicate would be unreachable. Characters may repeat: 0x2B and 0x56 both type a
// backslash. Left and right twins are separate rows, such as 0x1D and 0x9D for the two Ctrl keys.
constexpr KeyPair kKeys[] = {
    {0x01, SDL_SCANCODE_ESCAPE, 0},
    {0x02, SDL_SCANCODE_1, '1'},
    {0x03, SDL_SCANCODE_2, '2'},
    {0x04, SDL_SCANCODE_3, '3'},
    {0x05, SDL_SCANCODE_4, '4'},
    {0x06, SDL_SCANCODE_5, '5'},
    {0x07, SDL_SCANCODE_6, '6'},
    {0x08, SDL_SCANCODE_7, '7'},
    {0x09, SDL_SCANCODE_8, '8'},
    {0x0A, SDL_SCANCODE_9, '9'},
    {0x0B, SDL_SCANCODE_0, '0'},
    {0x0C, SDL_SCANCODE_MINUS, '-'},
    {0x0D, SDL_SCANCODE_EQUALS, '='},
    {0x0E, SDL_SCANCODE_BACKSPACE, 0},
    {0x0F, SDL_SCANCODE_TAB, 0},
    {0x10, SDL_SCANCODE_Q, 'q'},
    {0x11, SDL_SCANCODE_W, 'w'},
    {0x12, SDL_SCANCODE_E, 'e'},
    {0x13, SDL_SCANCODE_R, 'r'},
    {0x14, SDL_SCANCODE_T, 't'},
    {0x15, SDL_SCANCODE_Y, 'y'},
    {0x16, SDL_SCANCODE_U, 'u'},
    {0x17, SDL_SCANCODE_I, 'i'},
    {0x18, SDL_SCANCODE_O, 'o'},
    {0x19, SDL_SCANCODE_P, 'p'},
    {0x1A, SDL_SCANCODE_LEFTBRACKET, '['},
    {0x1B, SDL_SCANCODE_RIGHTBRACKET, ']'},
    {0x1C, SDL_SCANCODE_RETURN, 0},
    {0x1D, SDL_SCANCODE_LCTRL, 0},
    {0x1E, SDL_SCANCODE_A, 'a'},
    {0x1F, SDL_SCANCODE_S, 's'},
    {0x20, SDL_SCANCODE_D, 'd'},
    {0x21, SDL_SCANCODE_F, 'f'},
    {0x22, SDL_SCANCODE_G, 'g'},
    {0x23, SDL_SCANCODE_H, 'h'},
    {0x24, SDL_SCANCODE_J, 'j'},
    {0x25, SDL_SCANCODE_K, 'k'},
    {0x26, SDL_SCANCODE_L, 'l'},
    {0x27, SDL_SCANCODE_SEMICOLON, ';'},
    {0x28, SDL_SCANCODE_APOSTROPHE, '\''},
    {0x29, SDL_SCANCODE_GRAVE, '`'},
    {0x2A, SDL_SCANCODE_LSHIFT, 0},
    {0x2B, SDL_SCANCODE_BACKSLASH, '\\'},
    {0x2C, SDL_SCANCODE_Z, 'z'},
    {0x2D, SDL_SCANCODE_X, 'x'},
    {0x2E, SDL_SCANCODE_C, 'c'},
    {0x2F, SDL_SCANCODE_V, 'v'},
    {0x30, SDL_SCANCODE_B, 'b'},
    {0x31, SDL_SCANCODE_N, 'n'},
    {0x32, SDL_SCANCODE_M, 'm'},
    {0x33, SDL_SCANCODE_COMMA, ','},
    {0x34, SDL_SCANCODE_PERIOD, '.'},
    {0x35, SDL_SCANCODE_SLASH, '/'},
    {0x36, SDL_SCANCODE_RSHIFT, 0},
    {0x37, SDL_SCANCODE_KP_MULTIPLY, 0},
    {0x38, SDL_SCANCODE_LALT, 0},
    {0x39, SDL_SCANCODE_SPACE, 0},
    {0x3A, SDL_SCANCODE_CAPSLOCK, 0},
    {0x3B, SDL_SCANCODE_F1, 0},
    {0x3C, SDL_SCANCODE_F2, 0},
    {0x3D, SDL_SCANCODE_F3, 0},
    {0x3E, SDL_SCANCODE_F4, 0},
    {0x3F, SDL_SCANCODE_F5, 0},
    {0x40, SDL_SCANCODE_F6, 0},
    {0x41, SDL_SCANCODE_F7, 0},
    {0x42, SDL_SCANCODE_F8, 0},
    {0x43, SDL_SCANCODE_F9, 0},
    {0x44, SDL_SCANCODE_F10, 0},
    {0x45, SDL_SCANCODE_NUMLOCKCLEAR, 0},
    {0x46, SDL_SCANCODE_SCROLLLOCK, 0},
    {0x47, SDL_SCANCODE_KP_7, 0},
    {0x48, SDL_SCANCODE_KP_8, 0},
    {0x49, SDL_SCANCODE_KP_9, 0},
    {0x4A, SDL_SCANCODE_KP_MINUS, 0},
    {0x4B, SDL_SCANCODE_KP_4, 0},
    {0x4C, SDL_SCANCODE_KP_5, 0},
    {0x4D, SDL_SCANCODE_KP_6, 0},
    {0x4E, SDL_SCANCODE_KP_PLUS, 0},
    {0x4F, SDL_SCANCODE_KP_1, 0},
    {0x50, SDL_SCANCODE_KP_2, 0},
    {0x51, SDL_SCANCODE_KP_3, 0},
    {0x52, SDL_SCANCODE_KP_0, 0},
    {0x53, SDL_SCANCODE_KP_PERIOD, 0},
    {0x56, SDL_SCANCODE_NONUSBACKSLASH, '\\'},
    {0x57, SDL_SCANCODE_F11, 0},
    {0x58, SDL_SCANCODE_F12, 0},
    {0x64, SDL_SCANCODE_F13, 0},
    {0x65, SDL_SCANCODE_F14, 0},
    {0x66, SDL_SCANCODE_F15, 0},
    {0x70, SDL_SCANCODE_INTERNATIONAL2, 0},
    {0x73, SDL_SCANCODE_INTERNATIONAL1, 0},
    {0x79, SDL_SCANCODE_INTERNATIONAL4, 0},
    {0x7B, SDL_SCANCODE_INTERNATIONAL5, 0},
    {0x7D, SDL_SCANCODE_INTERNATIONAL3, 0},
    {0x8D, SDL_SCANCODE_KP_EQUALS, 0},
    {0x9C, SDL_SCANCODE_KP_ENTER, 0},
    {0x9D, SDL_SCANCODE_RCTRL, 0},
    {0xB3, SDL_SCANCODE_KP_COMMA, 0},
    {0xB5, SDL_SCANCODE_KP_DIVIDE, 0},
    {0xB7, SDL_SCANCODE_PRINTSCREEN, 0},
    {0xB8, SDL_SCANCODE_RALT, 0},
    {0xC5, SDL_SCANCODE_PAUSE, 0},
    {0xC7, SDL_SCANCODE_HOME, 0},
    {0xC8, SDL_SCANCODE_UP, 0},
    {0xC9, SDL_SCANCODE_PAGEUP, 0},
    {0xCB, SDL_SCANCODE_LEFT, 0},
    {0xCD, SDL_SCANCODE_RIGHT, 0},
    {0xCF, SDL_SCANCODE_END, 0},
    {0xD0, SDL_SCANCODE_DOWN, 0},
    {0xD1, SDL_SCANCODE_PAGEDOWN, 0},
    {0xD2, SDL_SCANCODE_INSERT, 0},
    {0xD3, SDL_SCANCODE_DELETE, 0},
    {0xDB, SDL_SCANCODE_LGUI, 0},
    {0xDC, SDL_SCANCODE_RGUI, 0},
    {0xDD, SDL_SCANCODE_APPLICATION, 0},
};

// The result points into the static table, so it stays valid for the whole run; null means that no
// row has the code. An int outside 0..255 matches nothing, since it is compared without narrowing.
const KeyPair* pairOfCode(int code) {
  for (const KeyPair& k : kKeys) {
    if (k.code == code) return &k;
  }
  return nullptr;
}

}  // namespace

// Scancodes name a key's position, so the result does not depend on the player's layout:
// SDL_SCANCODE_A gives 0x1E even where that key types a q.
int keyCodeFromScancode(int scancode) {
  for (const KeyPair& k : kKeys) {
    if (k.scancode == scancode) return k.code;
  }
  return 0;
}

int scancodeFromKeyCode(int keyCode) {
  const KeyPair* k = pairOfCode(keyCode);
  // 0 is also SDL_SCANCODE_UNKNOWN, so callers can test for it before asking SDL about the key.
  return k != nullptr ? k->scancode : 0;
}

uint32_t usLayoutCharacter(int keyCode) {
  const KeyPair* k = pairOfCode(keyCode);
  // Going through uint8_t keeps a char with its top bit set from sign-extending into a huge value.
  // A listed key that types nothing, such as 0x01, gives 0 just like an unlisted one.
  return k != nullptr ? static_cast<uint8_t>(k->character) : 0;
}

DeviceDesc keyboardDesc() {
  DeviceDesc d;
  d.type = DeviceType::Keyboard;
  d.instance = systemKeyboardGuid();
  d.name = "Keyboard";
  for (const KeyPair& k : kKeys) {
    ObjectDesc o;
    o.kind = ObjectKind::Button;
    // The keyboard record holds one byte per key code, so the code itself is the offset: Return,
    // 0x1C, sits at byte 28.
    o.dataOffset = k.code;
    d.objects.push_back(o);
  }
  d.buttons = static_cast<int>(d.objects.size());
  return d;
}

}  // namespace platform::input
