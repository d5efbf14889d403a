// Markup tags: the tag table, the twenty built-in handlers and the in-line items they make (rules,
// icons, numbers). Argument lists are read up to the end of the text at most, whatever their shape.

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "graphics/prim/Prim.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndRes.h"
#include "ui/core/WndSystemWork.h"
#include "ui/font/FuzFont.h"
#include "ui/font/WndFont.h"
#include "ui/text/WndText.h"
#include "ui/text/WndTextDraw.h"

namespace {

// Past the next `stop` byte, or at the terminator when there is none.
const char* skipPast(const char* p, char stop) {
  while (*p != '\0' && *p != stop) ++p;
  // With no stop byte left, the result stays on the terminator, so later fields read as empty text
  // and their numbers come out as 0.
  return *p == stop ? p + 1 : p;
}

// The argument list: fields separated by "," and closed by "]".
struct Args {
  // The list is never copied or split: p walks the markup text itself, and a handler returns it as
  // the place where parsing resumes.
  const char* p;
  // Start of the next field; advances past its "," (or "]" for the last).
  const char* field(bool last) {
    const char* start = p;
    // Fields are not terminated here; the number readers end at the "," or "]" by themselves.
    // Surplus fields are passed over, because the last one searches for "]": two fields read from
    // "1,2,3]" give 1 and 2, and p ends past the bracket.
    p = skipPast(p, last ? ']' : ',');
    return start;
  }
};

// Text is laid out anew every frame, so its tags' numbers are read every frame: plain short numbers,
// the usual case, are read here and anything else goes to the C library with the same result.
int32_t toInt(const char* s) {
  const char* p = s + (*s == '-' || *s == '+');
  // Nine digits at most: a tenth could overflow the sum before the length tells it to go elsewhere.
  int32_t v = 0, digits = 0;
  for (; *p >= '0' && *p <= '9' && digits < 9; ++p, ++digits) v = v * 10 + (*p - '0');
  // For "-12]" the loop leaves v at 12 and stops on the bracket, so -12 is returned. An empty
  // field, a leading space or a tenth digit falls through to strtol.
  if (digits > 0 && !(*p >= '0' && *p <= '9')) return *s == '-' ? -v : v;
  errno = 0;
  const long l = std::strtol(s, nullptr, 10);
  // Where long has 64 bits, a value such as 3000000000 arrives whole and is clamped here; where it
  // has 32 bits, strtol has already saturated.
  if (l > INT32_MAX) return INT32_MAX;
  if (l < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(l);
}

// Reads "1.25," as m = 125 with fraction = 2 and returns 125 / 100. A fraction of -1 means no
// point has been met yet, so a second point ends the number.
float toFloat(const char* s) {
  // Up to 24 bits of digits over a power of ten up to 1e10: both exact in a float, so one division
  // rounds the quotient correctly, as the library does. Exponents, hex and long numbers go there.
  static constexpr float kTens[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  const char* p = s + (*s == '-' || *s == '+');
  uint32_t m = 0;
  int32_t digits = 0, fraction = -1;
  for (;; ++p) {
    if (*p >= '0' && *p <= '9') {
      m = m * 10 + static_cast<uint32_t>(*p - '0');
      ++digits;
      if (fraction >= 0) ++fraction;
      // Testing after each digit keeps m from wrapping, since it is at most 2^24 before the next
      // multiplication, and keeps fraction within the eleven entries of kTens.
      if (m > (1u << 24) || fraction > 10) return std::strtof(s, nullptr);
    } else if (*p == '.' && fraction < 0) {
      fraction = 0;
    } else {
      break;
    }
  }
  // No digits covers the empty field as well as words like "inf". The letters catch "5e3", and
  // "0x10", whose leading zero was already taken as a digit.
  if (digits == 0 || *p == 'e' || *p == 'E' || *p == 'x' || *p == 'X') return std::strtof(s, nullptr);
  const float v = static_cast<float>(m) / kTens[fraction > 0 ? fraction : 0];
  return *s == '-' ? -v : v;
}

// Handlers that need arguments return their input unchanged when this fails, so a bare name is
// consumed and has no effect.
bool opens(const char* p) { return *p == '['; }

void pushColours(WndTextState* s) {
  // On a full stack nothing is saved, yet the caller still sets its new colours; the next pop then
  // brings back the last pair that did fit.
  if (s->colourDepth < kWndColourStackDepth) {
    s->colourStackA[s->colourDepth] = s->colourA;
    s->colourStackB[s->colourDepth] = s->colourB;
    ++s->colourDepth;
  }
}

const char* tagLine(const char* p, WndObject*, WndTextState* s) {
  wndNewLine(s);
  return p;
}

const char* tagColourD(const char* p, WndObject*, WndTextState* s) {
  if (!opens(p)) return p;
  Args a{p + 1};
  // The tag carries three components only, so alpha is fixed at 1.
  float c[4] = {0, 0, 0, 1};
  c[0] = toFloat(a.field(false));
  c[1] = toFloat(a.field(false));
  c[2] = toFloat(a.field(true));
  pushColours(s);
  s->colourA = s->colourB = wndColourToRGBA8(c);
  return a.p;
}

const char* tagColourPop(const char* p, WndObject*, WndTextState* s) {
  // A pop without a saved pair leaves both colours as they are.
  if (s->colourDepth > 0) {
    --s->colourDepth;
    s->colourA = s->colourStackA[s->colourDepth];
    s->colourB = s->colourStackB[s->colourDepth];
  }
  return p;
}

const char* tagColour(const char* p, WndObject*, WndTextState* s) {
  if (!opens(p)) return p;
  Args a{p + 1};
  const int32_t n = toInt(a.field(true));
  // This return comes before the push, so a FontColorB after a bad number restores an earlier
  // pair, not the one in force here.
  if (n < 0 || n >= kWndTextColours) return a.p;  // no such entry: the colours stay
  pushColours(s);
  s->colourA = wndGetTextColourPacked(n, false);
  s->colourB = wndGetTextColourPacked(n, true);
  return a.p;
}

const char* tagPos(const char* p, WndObject*, WndTextState* s) {
  if (!opens(p)) return p;
  Args a{p + 1};
  const char* x = a.field(false);
  const char* y = a.field(true);
  // "@" leaves an axis alone: "[@,40]" keeps x and puts both the pen and the line start at y = 40.
  if (*x != '@') s->lineStartX = s->penX = toFloat(x);
  if (*y != '@') s->lineStartY = s->penY = toFloat(y);
  return a.p;
}

const char* tagMove(const char* p, WndObject*, WndTextState* s) {
  if (!opens(p)) return p;
  Args a{p + 1};
  const char* x = a.field(false);
  const char* y = a.field(true);
  if (*x != '@') {
    s->penX += toFloat(x);
    // The line start takes the pen's new position rather than moving by the same offset: with the
    // pen at 100 and the line start at 20, "[5,@]" puts both at 105.
    s->lineStartX = s->penX;
  }
  if (*y != '@') {
    s->penY += toFloat(y);
    s->lineStartY = s->penY;
  }
  return a.p;
}

const char* tagSize(const char* p, WndObject*, WndTextState* s) {
  if (!opens(p)) return p;
  Args a{p + 1};
  const char* w = a.field(false);
  const char* h = a.field(true);
  // "@" takes the size of the font selected at this moment, so a FontType meant to govern it has
  // to come earlier in the text. An empty slot gives 0.
  const CFuzFont* font = wndFontGet(s->fontSlot);
  s->cellWidth = *w == '@' ? (font != nullptr ? static_cast<float>(font->CellWidth()) : 0.0f)
                           : static_cast<float>(toInt(w));
  s->cellHeight = *h == '@' ? (font != nullptr ? static_cast<float>(font->LineHeight()) : 0.0f)
                            : static_cast<float>(toInt(h));
  return a.p;
}

const char* tagScale(const char* p, WndObject*, WndTextState* s) {
  if (!opens(p)) return p;
  Args a{p + 1};
  const char* f = a.field(true);
  // "@" makes the number a factor: at scale 2, "[@0.5]" gives 1 while "[0.5]" gives 0.5.
  if (*f == '@')
    s->scale *= toFloat(f + 1);
  else
    s->scale = toFloat(f);
  return a.p;
}

const char* tagFade(const char* p, WndObject*, WndTextState* s) {
  if (!opens(p)) return p;
  Args a{p + 1};
  s->fadeStep = toFloat(a.field(true));
  return a.p;
}

const char* tagType(const char* p, WndObject*, WndTextState* s) {
  if (!opens(p)) return p;
  Args a{p + 1};
  const int32_t n = toInt(a.field(true));
  // An unknown slot keeps the current font. The cell size is not touched in either case; FontSize
  // sets that.
  if (n >= 0 && n < kWndFontSlots) s->fontSlot = n;
  return a.p;
}

const char* tagSpeed(const char* p, WndObject*, WndTextState* s) {
  if (!opens(p)) return p;
  Args a{p + 1};
  s->letterInterval = static_cast<uint16_t>(toInt(a.field(true)));
  return a.p;
}

// Each bit and state pair becomes its own plain function, which lets the table hold it as a TagFn
// without extra data.
template <uint32_t Bit, bool On>
const char* tagOption(const char* p, WndObject*, WndTextState* s) {
  if (On)
    s->options |= Bit;
  else
    s->options &= ~Bit;
  return p;
}

const char* tagRule(const char* p, WndObject* win, WndTextState* s) {
  wndAddRuleLetter(win, s);
  return p;
}

const char* tagIcon(const char* p, WndObject* win, WndTextState*) {
  if (!opens(p)) return p;
  Args a{p + 1};
  // The result is ignored: an unregistered number adds no letter, but its argument list is still
  // consumed.
  wndAddIcon(win, toInt(a.field(true)));
  return a.p;
}

// One digit letter placed to end at the pen; the pen moves left by its advance.
void digitLeft(WndObject* win, WndTextState* s, char c) {
  const char bytes[2] = {c, '\0'};
  const uint16_t interval = s->letterInterval;
  // The interval is zero only while this digit is added. It is put back before the null test, so a
  // failed letter cannot leave it at zero.
  s->letterInterval = 0;
  WndLetter* l = wndAddGlyph(win, bytes, false);
  s->letterInterval = interval;
  if (l == nullptr) return;
  l->x -= l->advance;
  s->penX -= l->advance;
}

// Writes the number right-aligned at the pen, last digit first: 305 adds 5, then 0, then 3, each
// to the left of the one before. Without an argument list it shows 0.
const char* tagNum(const char* p, WndObject* win, WndTextState* s) {
  int32_t n = 0;
  const char* next = p;
  if (opens(p)) {
    Args a{p + 1};
    n = toInt(a.field(true));
    next = a.p;
  }
  const uint32_t options = s->options;
  const float penX = s->penX;
  s->options &= ~kWndTextKerning;
  const bool negative = n < 0;
  // Negating in unsigned arithmetic also handles INT32_MIN, giving 2147483648, where -n would
  // overflow.
  uint32_t v = negative ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  // The body runs once before the test, so zero still yields one digit.
  do {
    digitLeft(win, s, static_cast<char>('0' + v % 10));
    v /= 10;
  } while (v != 0);
  if (negative) digitLeft(win, s, '-');
  s->options = options;
  // The digits moved the pen left; putting it back makes the following text start at the number's
  // right edge.
  s->penX = penX;
  return next;
}

using TagFn = const char* (*)(const char*, WndObject*, WndTextState*);

struct Builtin {
  const char* name;
  TagFn fn;
};

// Order matters because wndParseTextTag takes the first name that is a prefix of the text. With
// FontColor ahead of FontColorD, "FontColorD[1,0,0]" would match the shorter name and leave
// "D[1,0,0]" behind as text. For the same reason "n" claims every text that begins with that
// letter.
const Builtin kBuiltins[] = {
    {"n", tagLine},
    {"FontColorD", tagColourD},
    {"FontColorB", tagColourPop},
    {"FontColor", tagColour},
    {"FontPos", tagPos},
    {"FontMove", tagMove},
    {"FontSize", tagSize},
    {"FontScale", tagScale},
    {"FontFade", tagFade},
    {"FontType", tagType},
    {"LetterSpeed", tagSpeed},
    {"KerningOn", tagOption<kWndTextKerning, true>},
    {"KerningOff", tagOption<kWndTextKerning, false>},
    {"ShadowOn", tagOption<kWndTextShadow, true>},
    {"ShadowOff", tagOption<kWndTextShadow, false>},
    {"EdgingOn", tagOption<kWndTextEdging, true>},
    {"EdgingOff", tagOption<kWndTextEdging, false>},
    {"-", tagRule},
    {"Icon", tagIcon},
    {"Num", tagNum},
};

const WndIconRes* registeredIcon(int32_t n) {
  if (n == 0) return nullptr;
  const WndIconRes* icon = wndResIconRec(n);
  if (icon == nullptr || icon->texture == nullptr) return nullptr;
  // Reached by the drawing items as well as by the functions that add letters, so an icon is noted
  // as used each time it is looked up with success.
  wndResNoteIconUsed(n);
  return icon;
}

}  // namespace

void wndInitTextTags() {
  WndSystemWork* w = wndGetWork();
  if (w == nullptr) return;
  // Clearing every slot first also drops tags added through wndAddTextTag, so those have to be
  // registered after this call.
  for (WndTextTag& t : w->tags) t = WndTextTag();
  int32_t i = 0;
  for (const Builtin& b : kBuiltins) wndSetTextTag(i++, b.name, b.fn);
}

// Replaces whatever the slot held. The name is kept as a pointer and must outlive the table; a
// null name makes the slot free again for wndAddTextTag.
bool wndSetTextTag(int32_t index, const char* name, TagFn handler) {
  WndSystemWork* w = wndGetWork();
  if (w == nullptr || index < 0 || index >= kWndTextTags) return false;
  w->tags[index].name = name;
  w->tags[index].nameLength = name != nullptr ? static_cast<int32_t>(std::strlen(name)) : 0;
  w->tags[index].handler = handler;
  return true;
}

bool wndAddTextTag(const char* name, TagFn handler) {
  WndSystemWork* w = wndGetWork();
  if (w == nullptr || name == nullptr || *name == '\0' || handler == nullptr) return false;
  // Takes the lowest free slot and does not look for duplicates; the parser uses whichever
  // matching name has the lower index.
  for (int32_t i = 0; i < kWndTextTags; ++i)
    if (w->tags[i].name == nullptr) return wndSetTextTag(i, name, handler);
  return false;
}

// Expects text to point at the tag's name and returns how many bytes the tag took, or 0 if none
// matched. "Icon[3]x" gives 7: four for the name and three for the list.
int32_t wndParseTextTag(const char* text, WndObject* win, WndTextState* state) {
  WndSystemWork* w = wndGetWork();
  if (w == nullptr || text == nullptr || state == nullptr) return 0;
  for (const WndTextTag& t : w->tags) {
    if (t.name == nullptr || t.handler == nullptr || t.nameLength <= 0) continue;
    // strncmp stops at the text's terminator, so a short text is never read past its end.
    if (std::strncmp(text, t.name, static_cast<size_t>(t.nameLength)) != 0) continue;
    const char* after = text + t.nameLength;
    const char* next = t.handler(after, win, state);
    // A handler that returns null or a place before its arguments counts as having consumed the
    // name alone.
    if (next == nullptr || next < after) next = after;
    return static_cast<int32_t>(next - text);
  }
  return 0;
}

WndLetter* wndAddRuleLetter(WndObject* win, WndTextState* s) {
  if (win == nullptr || s == nullptr) return nullptr;
  WndLetter* l = wndAddSpecialLetter(win, 0.0f, wndRuleItem, 0);
  if (l == nullptr) return nullptr;
  l->advance = 0.0f;
  l->height = 1.0f;
  // With a line gap of 4, a cell height of 20 and scale 1, the rule sits 2 + 20 - 3 = 19 below the
  // letter's starting y.
  l->y += s->lineGap * 0.5f + s->cellHeight * s->scale - 3.0f;
  // Kept for wndRuleItem, which falls back on it when the window supplies no line colour.
  l->colourB = s->colourB;
  return l;
}

void wndRemoveRuleLetters(WndObject* win) { wndRemoveSpecialLetters(win, wndRuleItem); }

WndLetter* wndAddIcon(WndObject* win, int32_t n) {
  const WndIconRes* icon = registeredIcon(n);
  if (win == nullptr || icon == nullptr) return nullptr;
  WndLetter* l = wndAddSpecialLetter(win, icon->width, wndIconItem, n);
  if (l != nullptr) l->advance = icon->width;
  return l;
}

// Unlike wndAddIcon, this gives the icon the width of a scaled text cell, and wndIconCellItem
// stretches the picture to fit.
WndLetter* wndAddIconLetter(WndObject* win, WndTextState* s, int32_t n) {
  if (win == nullptr || s == nullptr || registeredIcon(n) == nullptr) return nullptr;
  return wndAddSpecialLetter(win, s->scale * s->cellWidth, wndIconCellItem, n);
}

// Items ---------------------------------------------------------------------------------------------------

void wndRuleItem(WndObject* win, WndLetter* letter, float, float y, float alpha, int32_t) {
  if (win == nullptr || letter == nullptr) return;
  WndRect client{};
  wndGetClientRect(win, &client);
  const auto x0 = static_cast<float>(static_cast<int32_t>(client.x0));
  const auto x1 = static_cast<float>(static_cast<int32_t>(client.x1));
  float colour[4];
  // The window's own line colour wins, then the preset of a plain custom frame; a missing preset
  // or any other window uses the letter's colour.
  if (win->ruleColourFlag != 0) {
    std::memcpy(colour, win->frame.lineColour, sizeof colour);
  } else if (wndIsPlainCustomFrame(win)) {
    const int32_t type = static_cast<int32_t>(win->frame.frameType);
    if (!wndGetLinePreset(type, &colour[0], &colour[1], &colour[2], &colour[3]))
      wndColourFromRGBA8(letter->colourB, colour);
  } else {
    wndColourFromRGBA8(letter->colourB, colour);
  }
  const float a = colour[3] * alpha;
  for (int32_t k = 0; k < 2; ++k) {
    const float ly = y + static_cast<float>(k);
    // Each of the two lines is tested alone, so a rule on the edge of the client area may keep
    // just one of them.
    if ((letter->flags & kWndTextClip) != 0 && (ly < client.y0 || ly > client.y1)) continue;
    const float w = x1 - x0;
    // The ends fade out over a tenth of the width each: from 100 to 300 the points are 100, 120,
    // 280 and 300, with alpha 0, a, a and 0.
    const float xs[4] = {x0, x0 + 0.1f * w, x0 + 0.9f * w, x1};
    const float as[4] = {0.0f, a, a, 0.0f};
    PrimVertex v[4];
    for (int32_t i = 0; i < 4; ++i) v[i] = PrimVertex{xs[i], ly, 0, 1, colour[0], colour[1], colour[2], as[i], 0, 0};
    wndTextEmit(kPrimLineStrip, v, 4, nullptr, -1, -1);
  }
}

void wndIconItem(WndObject* win, WndLetter* letter, float x, float y, float alpha, int32_t value) {
  // Looked up again at every draw, so a letter whose icon is no longer registered draws nothing.
  const WndIconRes* icon = registeredIcon(value);
  if (win == nullptr || letter == nullptr || icon == nullptr) return;
  // Centres the picture on the letter's box: an icon 32 wide on an advance of 20 starts 6 further
  // left.
  x -= (icon->width - letter->advance) / 2.0f;
  y -= (icon->height - letter->height) / 2.0f;
  const float white[4] = {1, 1, 1, alpha};
  wndTextQuad(win, letter, x, y, icon->width, icon->height, icon->uL, icon->vT, icon->uR, icon->vB, white, white,
              icon->texture, -1, -1);
}

void wndIconCellItem(WndObject* win, WndLetter* letter, float x, float y, float alpha, int32_t value) {
  const WndIconRes* icon = registeredIcon(value);
  if (win == nullptr || letter == nullptr || icon == nullptr) return;
  WndTextSource src{icon->texture, -1, -1, icon->uL, icon->vT, icon->uR, icon->vB};
  wndDrawLetterQuads(win, letter, x, y, letter->advance, letter->height, alpha, src, false);
}
