#pragma once
// The records every window of the game is made of: the window itself (WndObject), its creation
// descriptor, its procedures, the text line and text state it carries, the typewriter letter nodes,
// the list position, and the message numbers and state and style bits the framework speaks in.
// Behaviour lives in Wnd.h (windows), WndRes.h (looks) and ui/font (fonts).

#include <cstddef>
#include <cstdint>

struct WndObject;
struct WndTextState;
struct WndLetter;

// Messages ------------------------------------------------------------------------------------------------
// b carries a pointer for some messages (the markup buffer, a text line, the row-draw record), so it is
// pointer-sized; a is a plain 32-bit argument.
constexpr uint32_t kWndMsgDrawAfterBack = 0;  // after the frame background
constexpr uint32_t kWndMsgDrawLast = 1;
constexpr uint32_t kWndMsgDrawFirst = 2;
constexpr uint32_t kWndMsgRowsBegin = 3;  // a = visible row count
constexpr uint32_t kWndMsgRow = 4;        // b = the row-draw record
constexpr uint32_t kWndMsgRowsEnd = 5;
constexpr uint32_t kWndMsgDrawBeforeText = 6;
constexpr uint32_t kWndMsgDrawBeforeBack = 7;
constexpr uint32_t kWndMsgInput = 8;          // a = input bits, b = the input function; result returned
constexpr uint32_t kWndMsgComposeText = 9;    // b = the markup buffer
constexpr uint32_t kWndMsgCreated = 12;
constexpr uint32_t kWndMsgUnlinked = 13;
constexpr uint32_t kWndMsgClosing = 14;       // closing or destroyed, sent once
constexpr uint32_t kWndMsgValueChanged = 15;  // a = new value
constexpr uint32_t kWndMsgUserDataChanged = 16;  // b = new pointer
constexpr uint32_t kWndMsgPageAdvanced = 17;     // a = new page
constexpr uint32_t kWndMsgFinished = 18;
constexpr uint32_t kWndMsgLayoutBegin = 20;
constexpr uint32_t kWndMsgLayoutEnd = 21;
constexpr uint32_t kWndMsgTextRebuild = 22;
constexpr uint32_t kWndMsgLineInsert = 23;  // b = the line; nonzero result = the procedure took it
constexpr uint32_t kWndMsgLineRemove = 24;  // b = the line
constexpr uint32_t kWndMsgTick = 25;
constexpr uint32_t kWndMsgCommand = 26;  // first of the window's own messages
constexpr uint32_t kWndMsgUserLast = 65535;

// State bits ------------------------------------------------------------------------------------------------
constexpr uint32_t kWndStateLinked = 0x1;
constexpr uint32_t kWndStateWasLinked = 0x2;
constexpr uint32_t kWndStateTextDirty = 0x8;
constexpr uint32_t kWndStateFinished = 0x10;
constexpr uint32_t kWndStateInputTaken = 0x20;
constexpr uint32_t kWndStateInputBlocked = 0x40;
constexpr uint32_t kWndStateScrolled = 0x80;
constexpr uint32_t kWndStateCursorMoved = 0x100;
constexpr uint32_t kWndStateLayoutDirty = 0x200;
constexpr uint32_t kWndStateLettersHeld = 0x400;
constexpr uint32_t kWndStateShowAll = 0x800;
constexpr uint32_t kWndStatePageRequest = 0x1000;
constexpr uint32_t kWndStatePageBlocked = 0x2000;
constexpr uint32_t kWndStateOrdered = 0x4000;
constexpr uint32_t kWndStateUpdated = 0x8000;
constexpr uint32_t kWndStateTicked = 0x10000;
constexpr uint32_t kWndStateClosing = 0x20000;
constexpr uint32_t kWndStateLettersPaused = 0x40000;
constexpr uint32_t kWndStateCreate = 0x240;          // state a window is created with
constexpr uint32_t kWndStateRebuild = 0x208;         // text and layout to be redone
constexpr uint32_t kWndStateFrameBits = 0x1cfe8;     // cleared at the end of each window's draw

// Style bits ------------------------------------------------------------------------------------------------
constexpr uint32_t kWndStylePage = 0x1;
constexpr uint32_t kWndStyleList = 0x2;
constexpr uint32_t kWndStyleNumbered = 0x4;
constexpr uint32_t kWndStyleScrollBar = 0x8;
constexpr uint32_t kWndStyleCursorSprite = 0x10;
constexpr uint32_t kWndStyleAutoWidth = 0x20;
constexpr uint32_t kWndStyleAutoHeight = 0x40;
constexpr uint32_t kWndStyleCentreX = 0x80;
constexpr uint32_t kWndStyleCentreY = 0x100;
constexpr uint32_t kWndStyleNoWrap = 0x200;
constexpr uint32_t kWndStyleNoPageKeys = 0x400;
constexpr uint32_t kWndStyleNoCursorPos = 0x800;
constexpr uint32_t kWndStyleCursorHidden = 0x1000;
constexpr uint32_t kWndStyleSkipAdvances = 0x2000;
constexpr uint32_t kWndStyleInTransition = 0x4000;
constexpr uint32_t kWndStyleWrapText = 0x8000;
constexpr uint32_t kWndStyleMarquee = 0x20000;
constexpr uint32_t kWndStyleKeepOpen = 0x40000;
constexpr uint32_t kWndStyleCounted = 0x100000;
constexpr uint32_t kWndStyleInputLocked = 0x200000;
constexpr uint32_t kWndStylePriority = 0x400000;
constexpr uint32_t kWndStyleCentreLines = 0x800000;
constexpr uint32_t kWndStyleSmoothScroll = 0x1000000;
constexpr uint32_t kWndStyleRules = 0x8000000;
constexpr uint32_t kWndStyleScaleRows = 0x10000000;
constexpr uint32_t kWndStyleDimRows = 0x20000000;
constexpr uint32_t kWndStyleScrollStop = 0x40000000;
constexpr uint32_t kWndStylePooled = 0x80000000u;
constexpr uint32_t kWndStyleDescMask = 0x4ddfffff;  // what a descriptor may set

// Text options (text state, copied into every letter) -------------------------------------------------
constexpr uint32_t kWndTextKerning = 0x4;
constexpr uint32_t kWndTextShadow = 0x8;
constexpr uint32_t kWndTextEdging = 0x10;
constexpr uint32_t kWndTextWhiteEdging = 0x20;
constexpr uint32_t kWndTextReflection = 0x40;
constexpr uint32_t kWndTextClip = 0x80;

// Sizes -------------------------------------------------------------------------------------------------------
constexpr int32_t kWndPoolSize = 96;
constexpr int32_t kWndLetterPoolSize = 3072;
constexpr int32_t kWndNameSize = 32;  // 31 characters and the terminator
constexpr int32_t kWndFontSlots = 3;
constexpr int32_t kWndTextTags = 32;
constexpr int32_t kWndMarkupSize = 8192;
constexpr int32_t kWndColourStackDepth = 4;

// Procedures ----------------------------------------------------------------------------------------------
using WndProc = int32_t (*)(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
// Phase 0 / 1: is the opening / closing complete (nonzero = yes); 2 / 3: draw while opening / closing.
using WndTransProc = int32_t (*)(WndObject* win, int32_t phase);
// Consumes markup at `text` the engine does not know: bytes taken, 0 when not handled.
using WndParseHook = int32_t (*)(const char* text, WndObject* win);
using WndLetterDrawFn = void (*)(WndObject* win, WndLetter* letter);
using WndLetterItemFn = void (*)(WndObject* win, WndLetter* letter, float x, float y, float alpha, int32_t value);

// One line of a window's text. The head line lives in the window; the others are the owner's.
struct WndTextLine {
  float x = 0.0f;
  float y = 0.0f;
  int32_t colourIndex = 0;  // entry of the 64-entry text colour table
  float scale = 1.0f;
  void* user = nullptr;
  const char* text = nullptr;  // markup, not copied
  WndTextLine* prev = nullptr;  // the head line for the first added line; null when unlinked
  WndTextLine* next = nullptr;
};

// What a list's row-draw message (4) hands its procedure: where the row goes and which line it is.
struct WndRowDraw {
  float x = 0.0f;
  float y = 0.0f;
  int32_t row = 0;   // 1-based item number, 0 for the empty-list row
  int32_t slot = 0;  // 0-based visible slot
  WndTextLine* line = nullptr;
};

// A list position, saved and restored whole by owners.
struct WndListState {
  int32_t selected = 0;  // cursor row + top item
  int32_t itemCount = 0;
  int32_t digitCount = 0;
  int32_t cursorRow = 0;
  int32_t topItem = 0;
  int32_t visibleRows = 0;
  int32_t requestedRows = -1;  // 0 all items, > 0 that many, < 0 as many as fit the base height
  int32_t rowHeight = 0;
  float scrollPos = 0.0f;
  float cursorY = 0.0f;
  const float* rowTable = nullptr;  // cursor y per row, or null
  int32_t rowTableCount = 0;
};

// The letters a window owns, oldest first.
struct WndLetterList {
  WndLetter* first = nullptr;
  WndLetter* last = nullptr;
};

// Letter flags.
constexpr uint32_t kWndLetterKindMask = 0x3;
constexpr uint32_t kWndLetterGlyph = 1;
constexpr uint32_t kWndLetterBlank = 3;  // a glyph letter with nothing to draw (spaces)
constexpr uint32_t kWndLetterSpecial = 0x100;

// One typewriter letter (or in-line item) of a window's text.
struct WndLetter {
  WndLetter* prev = nullptr;
  WndLetter* next = nullptr;
  uint32_t flags = 0;  // kind in bits 0..1, text options in 2..7, 0x100 special
  float startTime = 0.0f;  // 1/60 s until it starts to show
  int32_t line = 0;
  uint8_t bytes[4] = {};
  uint32_t code = 0;  // the font's packed character code
  int32_t slot = 0;   // glyph-cache slot
  WndObject* owner = nullptr;
  WndLetterDrawFn draw = nullptr;
  WndLetterItemFn item = nullptr;
  int32_t fontSlot = 0;
  int32_t value = 0;
  float x = 0.0f;  // pen position, client coordinates
  float y = 0.0f;
  float advance = 0.0f;
  float height = 0.0f;
  int32_t glyphWidth = 0;
  float sizeRatio = 1.0f;
  float alpha = 0.0f;
  float fadeStep = 0.0f;
  uint32_t colourA = 0;  // packed 0xAABBGGRR
  uint32_t colourB = 0;
  uint32_t user[2] = {};
};

// Layout flags of the text state.
constexpr uint32_t kWndLayoutLineBreak = 0x8;
constexpr uint32_t kWndLayoutLineUsed = 0x10;

// What the layout engine knows about a window's text; the tag handlers receive it.
struct WndTextState {
  uint32_t layoutFlags = 0;
  int32_t fontSlot = 0;
  WndLetterList letters;
  uint32_t colourA = 0;
  uint32_t colourB = 0;
  int32_t colourDepth = 0;
  uint32_t colourStackA[kWndColourStackDepth] = {};
  uint32_t colourStackB[kWndColourStackDepth] = {};
  float cellWidth = 0.0f;
  float cellHeight = 0.0f;
  float letterGap = 0.0f;
  float lineGap = 0.0f;
  float scale = 1.0f;
  uint32_t options = 0;
  uint16_t letterInterval = 0;  // 1/60 s before each letter
  uint16_t lineNumber = 0;
  float fadeStep = 1.0f;
  int32_t letterClock = 0;
  float marqueeOffset = 0.0f;
  float marqueeWait = 0.0f;
  float scrollOffset = 0.0f;
  float scrollPos = 0.0f;
  float lineStartX = 0.0f;
  float lineStartY = 0.0f;
  float penX = 0.0f;
  float penY = 0.0f;
  float wrapWidth = 0.0f;
  float boxHeight = 0.0f;
  float textWidth = 0.0f;
  float textHeight = 0.0f;
  WndParseHook parseHook = nullptr;
};

// A window's frame parameters: what transitions and custom frame drawers are handed.
struct WndFrameParams {
  uint32_t frameType = 0;  // 0..3 built-in styles, 4..35 custom frames
  float x = 0.0f;          // top-left corner, screen pixels
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;
  float h = 0.0f;
  float baseHeight = 0.0f;  // the height given at creation
  uint32_t spare[2] = {};
  float frameColour[4] = {};
  float alpha = 1.0f;
  float lineColour[4] = {};
  WndObject* linkedList = nullptr;  // the list whose scroll bar this window draws
  uint32_t ownerWord = 0;
};

// One window.
struct WndObject {
  uint32_t state = 0;
  uint32_t pending = 0;  // ORed into state at the start of the next update
  uint32_t style = 0;
  WndObject** prevLink = nullptr;  // the previous window's next field, or the list head
  WndObject* next = nullptr;
  WndFrameParams frame;
  WndProc proc = nullptr;
  WndTransProc transProc = nullptr;
  float transTimer = 0.0f;  // frames since the transition started
  int32_t value = 0;
  void* userData = nullptr;
  char name[kWndNameSize] = {};
  WndTextLine head;
  WndListState list;
  int32_t pageCount = 0;
  int32_t page = 0;
  WndTextState text;
  float ownerPair[2] = {};
  uint32_t ownerFlag = 0;
  float mouseArea[5] = {};  // row hit width, height, x and y offset, x step per row
  void* rowHitFn = nullptr;
  void* rowHitArg = nullptr;
  float scrollBarMouseX = 0.0f;
  uint8_t ruleColourFlag = 0;
  float cursorSpriteOffset[2] = {};
  float cursorBarAdjust[3] = {};
  int32_t priority = 0;
};

// What wndCreate is given.
struct WndCreateDesc {
  const char* name = nullptr;
  uint32_t style = 0;
  int32_t frameType = 1;
  int32_t colourIndex = 0;  // 0..31: entries of frame colour tables A and B
  WndObject* object = nullptr;  // null: take one from the pool
  float x = 0.0f;
  float y = 0.0f;
  float w = 0.0f;
  float h = 0.0f;
  WndProc proc = nullptr;
  WndTransProc transProc = nullptr;
};
