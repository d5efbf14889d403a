#pragma once
// Hand-drawn pictures of the sample's menus and events: the shared list cursor, the large character
// pictures, the item pictures, the library character screen's background animations, and the event
// message cursor and mode icons.

#include <cstdint>
#include <string>
#include <vector>

namespace qvtools {

// The list cursor: a gold arrow pointing right whose tip bobs just right of where it is drawn.
std::vector<uint8_t> sampleListCursorSheet(const char* name);
std::vector<uint8_t> sampleListCursorSsa();

// The large picture of hero `id` (1-4), or its blazing second form: a figure from the waist up on a
// clear ground, right of the middle, sized for both the equipment screen's picture window and the
// library (which draws it at half size from the bottom-right corner).
std::vector<uint8_t> sampleCharacterPicture(const std::string& name, int32_t id, bool blazing);

// The large picture of consumable item `id` (1 a small red potion, 2 a large blue one).
std::vector<uint8_t> sampleItemPicture(const std::string& name, int32_t id);

// The library character screen's background: its sheet and animation n (1-4; 1 and 2 play once
// wherever the screen puts them, 3 and 4 loop from the corner).
std::vector<uint8_t> sampleLibraryBackgroundSheet(const char* name);
std::vector<uint8_t> sampleLibraryBackgroundSsa(uint32_t n);

// The menu circle behind the library, the archive and the shop: a ring of light with runes and a
// six-pointed star on its sheet, and the looping animation that turns two of them slowly.
std::vector<uint8_t> sampleMenuCircleSheet(const char* name);
std::vector<uint8_t> sampleMenuCircleSsa();

// The loading indicator: a warm glow with three gold sparkles circling it, centred at (x, y) of the
// 960 x 544 screen it is drawn over from its origin; its sheet holds the glow and the sparkle.
std::vector<uint8_t> sampleLoadingSheet(const char* name);
std::vector<uint8_t> sampleLoadingSsa(int32_t x, int32_t y);

// The event message window's cursor: a small white triangle pointing down, bobbing where it is drawn.
std::vector<uint8_t> sampleEventCursorSheet(const char* name);
std::vector<uint8_t> sampleEventCursorSsa();

// The event mode icons on one sheet: dark plates with a sign and a word (stop, skip, auto), each
// centred where it is drawn and breathing gently.
std::vector<uint8_t> sampleEventIconSheet(const char* name);
// `mode` 0 stop, 1 skip, 2 auto.
std::vector<uint8_t> sampleEventIconSsa(uint32_t mode);

}  // namespace qvtools
