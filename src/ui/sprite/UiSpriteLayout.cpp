// Where every UI sprite lies on its texture. Kept apart from the table so that the tools which draw
// the interface textures can follow the same layout without the texture pool.

#include "ui/sprite/UiSprite.h"

namespace {

constexpr int32_t F = kUiSpriteFrameTexture;

// Pieces given one by one, or runs of equal pieces stepping by (stepX, stepY): slot first + i lies at
// (x + i stepX, y + i stepY). Coordinates are layout pixels of the texture.
struct Run {
  int16_t first, count, texture;
  float x, y, w, h, stepX, stepY;
};

// clang-format off
constexpr Run kRuns[] = {
  // "/PARTY/party_frame01.tid"
  {0, 1, 242, 1, 484, 256, 40, 0, 0},
  {154, 1, 242, 1, 1, 560, 240, 0, 0},
  {155, 1, 242, 1, 242, 560, 240, 0, 0},
  {156, 2, 242, 563, 1, 96, 96, 97, 0},
  {158, 3, 242, 566, 186, 4, 8, 0, 8},
  // "/global/parts00.tid"
  {1, 1, 235, 752, 147, 225, 103, 0, 0},  // the party mini status's panel: its window's width, the battle face's height
  {2, 1, 235, 34, 1, 32, 32, 0, 0},
  {3, 2, 235, 67, 1, 32, 24, 33, 0},       // caps of the standard gauge
  {5, 2, 235, 1, 50, 112, 16, 0, 17},      // fills of the standard gauge
  {7, 1, 235, 227, 33, 112, 16, 0, 0},     // frame of the standard gauge
  {8, 10, 235, 333, 84, 14, 14, 15, 0},    // small digits
  {18, 3, 235, 1, 140, 16, 16, 17, 0},
  {27, 1, 235, 154, 140, 16, 16, 0, 0},
  // the action-order column: header, plate, face cell, flash, landing marker; the enemy plate
  {21, 1, 235, 1, 700, 112, 72, 0, 0},
  {22, 3, 235, 114, 700, 96, 66, 97, 0},   // the face cell is drawn at four times this into 384 x 264
  {25, 1, 235, 405, 700, 64, 16, 0, 0},
  {26, 1, 235, 470, 700, 48, 56, 0, 0},
  {28, 1, 235, 195, 89, 40, 16, 0, 0},     // fill of the short gauge
  {29, 1, 235, 195, 106, 40, 16, 0, 0},    // frame of the short gauge
  {30, 9, 235, 1, 160, 24, 24, 25, 0},
  {39, 20, 235, 340, 26, 26, 24, 27, 0},   // pop-up digits and ten more cells
  {59, 10, 235, 373, 51, 32, 28, 33, 0},
  {69, 10, 235, 485, 1, 29, 24, 30, 0},    // pop-up digits
  {79, 2, 235, 1, 190, 32, 32, 33, 0},
  // The fever dial's labels sit between the dial's label spots and its centre, which the gauge puts on
  // the screen's right edge: "FEVER" 45 and "%" 16 pixels wide at most.
  {81, 1, 235, 100, 190, 44, 16, 0, 0},    // fever dial labels
  {82, 1, 235, 100, 207, 16, 16, 0, 0},
  {83, 10, 235, 485, 105, 20, 24, 21, 0},  // fever percentage digits
  {93, 1, 235, 191, 190, 44, 16, 0, 0},    // fever dial labels, second look
  {94, 1, 235, 191, 207, 16, 16, 0, 0},
  {95, 10, 235, 485, 80, 20, 24, 21, 0},   // fever percentage digits, second look
  {105, 6, 235, 1, 850, 80, 24, 81, 0},   // battle command labels
  {111, 2, 235, 1, 876, 120, 32, 121, 0}, // battle command plates: plain, lit
  {113, 9, 235, 283, 300, 104, 24, 0, 25}, // plates, two columns
  {122, 9, 235, 388, 300, 104, 24, 0, 25},
  {131, 1, 235, 243, 124, 96, 8, 0, 0},    // fill of the thin gauge
  {132, 1, 235, 1, 260, 112, 208, 0, 0},   // action-point dial overlay
  {133, 1, 235, 114, 260, 16, 24, 0, 0},   // its needle
  {134, 2, 235, 131, 260, 16, 32, 17, 0},  // fever dial needles
  // The result rows: a plate across the row's window, the record mark (drawn 74 left of the row, it
  // reaches onto the plate's end) and the row marks.
  {136, 1, 235, 1, 1081, 343, 38, 0, 0},
  {137, 1, 235, 346, 1081, 88, 30, 0, 0},
  {138, 4, 235, 263, 260, 48, 24, 49, 0},
  {142, 1, 235, 500, 350, 80, 24, 0, 0},
  {143, 1, 235, 500, 325, 120, 24, 0, 0},
  {144, 5, 235, 621, 300, 120, 32, 0, 33},
  {149, 5, 235, 742, 300, 160, 32, 0, 33},
  {231, 2, 235, 1, 530, 32, 32, 33, 0},
  {233, 2, 235, 67, 530, 46, 46, 47, 0},   // face overlays
  {235, 1, 235, 1, 780, 232, 64, 0, 0},   // command plates: chosen, not chosen
  {236, 1, 235, 234, 780, 208, 56, 0, 0},
  // The menu frame: the banner's middle (behind the screen's title) and its thin end strips, which
  // meet across the top of the screen; the name, play-time and money plates, wide enough for what is
  // written on them (the money plate also carries the gallery's rate), below the strip.
  {237, 1, 235, 1, 910, 132, 44, 0, 0},
  {238, 1, 235, 1, 956, 352, 10, 0, 0},
  {239, 1, 235, 500, 464, 224, 32, 0, 0},
  {240, 1, 235, 725, 464, 154, 40, 0, 0},
  {241, 1, 235, 500, 497, 208, 32, 0, 0},
  // The name plate's mark is one cell wide: its plate writes the name from x 38, the mark from x 3.
  {242, 1, 235, 422, 530, 32, 32, 0, 0},
  {243, 3, 235, 487, 530, 64, 32, 65, 0},
  // The party card: its back, empty form and highlight, as tall as what the card shows (the picture,
  // the level, HP and SP rows, the class name and the class level).
  {246, 1, 235, 794, 700, 136, 380, 0, 0},
  {247, 2, 235, 520, 700, 136, 380, 137, 0},
  {249, 1, 235, 944, 530, 32, 24, 0, 0},   // cap of the 58-pixel gauge
  {250, 1, 235, 598, 130, 64, 16, 0, 0},   // its fill
  {251, 1, 235, 598, 147, 64, 16, 0, 0},   // its frame
  {252, 2, 235, 663, 130, 16, 16, 0, 17},
  {254, 4, 235, 680, 130, 17, 24, 18, 0},
  {258, 1, 235, 752, 130, 16, 16, 0, 0},
  {259, 1, 235, 355, 910, 128, 60, 0, 0},  // the card's name band, over the picture's foot
  {260, 1, 235, 786, 130, 16, 16, 0, 0},
  {271, 2, 235, 847, 3, 17, 22, 18, 0},    // markers
  // the category row's plates, chosen and not: each holds its icon (32 pixels whole, 24 at three quarters)
  // across its cell of 40 or 33, down to the row's line 3 below the baseline
  {273, 1, 235, 134, 1, 40, 32, 0, 0},
  {274, 1, 235, 175, 1, 33, 25, 0, 0},
  {275, 1, 235, 917, 3, 4, 29, 0, 0},      // three-piece bar E
  {276, 1, 235, 921, 3, 33, 29, 0, 0},
  {277, 1, 235, 954, 3, 4, 29, 0, 0},
  {278, 1, 235, 917, 33, 4, 22, 0, 0},     // three-piece bar F
  {279, 1, 235, 921, 33, 26, 22, 0, 0},
  {280, 1, 235, 947, 33, 4, 22, 0, 0},
  {281, 6, 235, 847, 60, 24, 24, 25, 0},
  {476, 1, 235, 1, 580, 32, 32, 0, 0},
  {477, 6, 235, 34, 580, 64, 64, 65, 0},
  {483, 1, 235, 425, 660, 32, 32, 0, 0},
  {485, 3, 235, 458, 660, 32, 32, 33, 0},
  {509, 1, 235, 1, 650, 56, 24, 0, 0},     // wide gauge: cap, fill, frame
  {510, 1, 235, 58, 650, 88, 16, 0, 0},
  {511, 1, 235, 58, 667, 88, 16, 0, 0},
  {512, 1, 235, 147, 650, 16, 16, 0, 0},
  {517, 1, 235, 164, 650, 32, 32, 0, 0},
  {518, 1, 235, 197, 650, 40, 32, 0, 0},   // three-piece bar D
  {519, 1, 235, 238, 650, 8, 32, 0, 0},
  {520, 1, 235, 247, 650, 72, 32, 0, 0},
  {521, 3, 235, 320, 650, 8, 8, 9, 0},
  {527, 2, 235, 347, 650, 16, 16, 17, 0},
  // "/global/parts01.tid"
  {287, 1, 236, 1, 400, 344, 304, 0, 0},
  // The level-up page's frame over the face and its plate: each covers the page's face window.
  {288, 1, 236, 1, 705, 424, 176, 0, 0},
  {289, 1, 236, 426, 705, 424, 176, 0, 0},
  {290, 1, 236, 547, 400, 200, 100, 0, 0},
  {291, 9, 236, 1, 1, 32, 32, 32, 0},
  {300, 5, 236, 296, 1, 32, 32, 36, 0},    // 304: the dungeon object icon at (440, 1)
  {305, 1, 236, 150, 40, 40, 32, 0, 0},    // the full map's name plate: left cap, middle, right cap
  {306, 1, 236, 191, 40, 235, 32, 0, 0},
  {307, 1, 236, 427, 40, 40, 32, 0, 0},
  {308, 1, 236, 1, 40, 4, 4, 0, 0},        // small frame: corners, edges, centre
  {309, 1, 236, 5, 40, 16, 4, 0, 0},
  {310, 1, 236, 21, 40, 4, 4, 0, 0},
  {311, 1, 236, 1, 44, 4, 16, 0, 0},
  {312, 1, 236, 21, 44, 4, 16, 0, 0},
  {313, 1, 236, 1, 60, 4, 4, 0, 0},
  {314, 1, 236, 5, 60, 16, 4, 0, 0},
  {315, 1, 236, 21, 60, 4, 4, 0, 0},
  {316, 1, 236, 5, 44, 16, 16, 0, 0},
  {317, 9, 236, 30, 40, 64, 16, 0, 17},
  {326, 1, 236, 100, 40, 32, 32, 0, 0},
  {327, 3, 236, 1, 200, 144, 144, 145, 0},
  {514, 3, 236, 700, 1, 32, 32, 33, 0},
  {524, 1, 236, 700, 40, 200, 120, 0, 0},
  {525, 1, 236, 700, 161, 200, 16, 0, 0},
  {526, 1, 236, 700, 178, 200, 120, 0, 0},
  // "/window/frame01.tid"
  {225, 1, F, 0, 114, 48, 24, 0, 0},       // three-piece plate, two rows
  {226, 1, F, 48, 114, 8, 24, 0, 0},
  {227, 1, F, 56, 114, 48, 24, 0, 0},
  {228, 1, F, 0, 139, 48, 24, 0, 0},
  {229, 1, F, 48, 139, 8, 24, 0, 0},
  {230, 1, F, 56, 139, 48, 24, 0, 0},
  // Slider pieces, stored upright. The middle is the list scroll bars' track; the others keep clear
  // of the scroll bars' caps and thumb (x 35 to 61, y 56 to 104), which the frames cut from the sheet.
  {261, 1, F, 64, 40, 10, 8, 0, 0},
  {262, 1, F, 35, 64, 10, 32, 0, 0},
  {263, 1, F, 64, 49, 10, 8, 0, 0},
  {264, 1, F, 75, 40, 10, 8, 0, 0},
  {265, 1, F, 75, 49, 10, 8, 0, 0},
  {266, 1, F, 86, 40, 10, 8, 0, 0},
  {267, 1, F, 75, 60, 10, 1, 0, 0},
  {268, 1, F, 75, 62, 10, 6, 0, 0},
  {269, 1, F, 75, 69, 10, 1, 0, 0},
  {270, 1, F, 0, 56, 32, 32, 0, 0},        // marker
  {488, 1, F, 125, 3, 12, 12, 0, 0},       // nine-piece panel
  {489, 1, F, 137, 3, 10, 12, 0, 0},
  {490, 1, F, 147, 3, 12, 12, 0, 0},
  {491, 1, F, 125, 15, 12, 10, 0, 0},
  {492, 1, F, 137, 15, 10, 10, 0, 0},
  {493, 1, F, 147, 15, 12, 10, 0, 0},
  {494, 1, F, 125, 25, 12, 12, 0, 0},
  {495, 1, F, 137, 25, 10, 12, 0, 0},
  {496, 1, F, 147, 25, 12, 12, 0, 0},
  {497, 1, F, 160, 3, 10, 24, 0, 0},       // three-piece bars B, standard, C, thin
  {498, 1, F, 170, 3, 4, 24, 0, 0},
  {499, 1, F, 174, 3, 10, 24, 0, 0},
  {500, 1, F, 240, 140, 144, 32, 0, 0},
  {501, 1, F, 384, 140, 8, 32, 0, 0},
  {502, 1, F, 392, 140, 32, 32, 0, 0},
  {503, 1, F, 240, 180, 96, 24, 0, 0},     // the symbol list's row bar, below the standard bar
  {504, 1, F, 336, 180, 8, 24, 0, 0},
  {505, 1, F, 344, 180, 32, 24, 0, 0},
  {506, 1, F, 160, 30, 15, 3, 0, 0},
  {507, 1, F, 175, 30, 1, 3, 0, 0},
  {508, 1, F, 176, 30, 15, 3, 0, 0},
  {513, 1, F, 192, 3, 6, 48, 0, 0},        // key-guide band
};
// clang-format on

// Unsigned division and products truncated in single precision, as the rule runs are laid out.
float cell(uint32_t base, uint32_t step, uint32_t index) {
  return static_cast<float>(base + static_cast<uint32_t>(static_cast<float>(step) * static_cast<float>(index)));
}

bool ruleLayout(int32_t n, int32_t* texture, float* x, float* y, float* w, float* h) {
  if (n >= 161 && n <= 224) {  // particle cells, an 8 x 8 grid of 64 x 64
    const uint32_t k = static_cast<uint32_t>(n - 161);
    *texture = 243;
    *x = cell(0, 64, k % 8);
    *y = cell(0, 64, k / 8);
    *w = *h = 64;
    return true;
  }
  if (n >= 330 && n <= 387) {  // command labels, two groups of 29
    const uint32_t k = static_cast<uint32_t>(n - 330), g = k / 29, j = k % 29;
    *texture = 247;
    *x = cell(1, 310, g) + cell(0, 155, j / 24);
    *y = cell(1, 25, j % 24);
    *w = 154;
    *h = 24;
    return true;
  }
  if (n >= 388 && n <= 445) {  // menu icons, two groups of 29
    const uint32_t k = static_cast<uint32_t>(n - 388), g = k / 29, j = k % 29;
    *texture = 248;
    *x = cell(1, 235, g) + cell(0, 47, j / 9);
    *y = cell(1, 47, j % 9);
    *w = *h = 46;
    return true;
  }
  if (n >= 446 && n <= 475) {  // screen titles
    const uint32_t k = static_cast<uint32_t>(n - 446);
    *texture = 246;
    *x = cell(1, 225, k / 16);
    *y = cell(1, 41, k % 16);
    *w = 224;
    *h = 40;
    return true;
  }
  return false;
}

}  // namespace

bool uiSpriteLayout(int32_t n, int32_t language, int32_t* texture, float* x, float* y, float* w, float* h) {
  if (n < 0 || n > kUiSpriteLast || texture == nullptr || x == nullptr || y == nullptr || w == nullptr ||
      h == nullptr)
    return false;
  if (n == 484) {  // the one piece that depends on the text language
    const bool english = language == 1;
    *texture = 235;
    *x = english ? 508.0f : 385.0f;
    *y = english ? 289.0f : 224.0f;
    *w = english ? 93.0f : 64.0f;
    *h = 21;
    return true;
  }
  if (ruleLayout(n, texture, x, y, w, h)) return true;
  for (const Run& r : kRuns) {
    if (n < r.first || n >= r.first + r.count) continue;
    const float i = static_cast<float>(n - r.first);
    *texture = r.texture;
    *x = r.x + i * r.stepX;
    *y = r.y + i * r.stepY;
    *w = r.w;
    *h = r.h;
    return true;
  }
  return false;
}

