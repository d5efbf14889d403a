/*
 * Turns the gallery records into a flat index and does the sums the gallery's windows need.
 * galleryModelBuild takes a snapshot of records and unlock flags that the other functions only
 * read, so a later unlock appears after the next build. An index is the gallery number minus 1,
 * and galleryCardIndex ties it to page, row and column. Cursor, page turn and layout results go
 * back to the caller, which keeps the current state.
 */
#include "game/library/GalleryModel.h"

#include <algorithm>
#include <cstring>

#include "base/Log.h"
#include "database/state/DbUnlocks.h"
#include "database/tables/DbRecords.h"
#include "database/tables/DbTables.h"

void galleryEaseSet(GalleryEase* e, float value) {
  e->current = value;
  e->target = value;
  e->framesLeft = 0.0f;
}

void galleryEaseStart(GalleryEase* e, float target, float frames) {
  e->target = target;
  e->framesLeft = frames;
  // Zero frames means at once; galPlaceCursor uses this for its instant moves.
  if (frames <= 0.0f) galleryEaseSet(e, target);
}

void galleryEaseStep(GalleryEase* e, float frameStep) {
  if (e->framesLeft <= 0.0f) return;
  e->current += (e->target - e->current) / e->framesLeft;
  e->framesLeft -= frameStep;
  // Snapping to the target removes rounding error and covers a frame step that overshoots the
  // remaining frames.
  if (e->framesLeft <= 0.0f) galleryEaseSet(e, e->target);
}

bool galleryEaseMoving(const GalleryEase& e) { return e.framesLeft > 0.0f; }

int32_t galleryPageCount(int32_t entryCount) {
  // 12 entries give 1 page, 13 give 2, and an empty gallery still has 1.
  return entryCount > 0 ? (entryCount - 1) / kGalleryCards + 1 : 1;
}

bool galleryModelBuild(GalleryModel* m) {
  *m = GalleryModel{};
  int32_t highest = 0;
  dbGetGalleryPageInfo(&highest, nullptr);
  if (highest > kGalleryMaxEntries) {
    QV_LOG_WARN("gallery: number %d is past the %d entries shown", highest, kGalleryMaxEntries);
    highest = kGalleryMaxEntries;
  }
  m->entryCount = std::max(highest, 0);
  m->pageCount = galleryPageCount(m->entryCount);
  if (m->entryCount == 0) return false;
  dbListGalleryByNumber(m->entries, m->entryCount);
  for (int32_t i = 0; i < m->entryCount; ++i) {
    // The unlock query takes the gallery number, which starts at 1, hence i + 1. A hole is stored
    // as locked.
    m->unlocked[i] = m->entries[i] != nullptr && dbIsGalleryOpen(i + 1);
  }
  return true;
}

const stGallery* galleryModelEntry(const GalleryModel& m, int32_t index) {
  return index >= 0 && index < m.entryCount ? m.entries[index] : nullptr;
}

bool galleryModelUnlocked(const GalleryModel& m, int32_t index) {
  // The entry lookup comes first because it rejects an index outside the model before the flag
  // array is read.
  return galleryModelEntry(m, index) != nullptr && m.unlocked[index];
}

int32_t galleryCardIndex(int32_t page, int32_t column, int32_t row) {
  return page * kGalleryCards + row * kGalleryColumns + column;
}

uint32_t galleryCompletion(const GalleryModel& m) {
  int32_t holes = 0;
  int32_t n = 0;
  for (int32_t i = 0; i < m.entryCount; ++i) {
    if (m.entries[i] == nullptr) {
      ++holes;
    } else if (m.unlocked[i]) {
      ++n;
    }
  }
  // With 30 entries, 5 holes and 10 unlocked the result is 1000 / 25 = 40.
  const int32_t divisor = m.entryCount - holes;
  return divisor > 0 ? static_cast<uint32_t>(n * 100 / divisor) : static_cast<uint32_t>(n * 100);
}

int32_t galleryNextUnlocked(const GalleryModel& m, int32_t start, int32_t dir) {
  if (m.entryCount <= 0 || (dir != 1 && dir != -1)) return -1;
  start = std::clamp(start, 0, m.entryCount - 1);
  int32_t i = start;
  for (;;) {
    i += dir;
    if (i < 0) i = m.entryCount - 1;
    if (i >= m.entryCount) i = 0;
    // Coming back to the start ends the search, so a single entry also gives -1.
    if (i == start) return -1;
    if (galleryModelUnlocked(m, i)) return i;
  }
}

GalleryCursor galleryMoveCursor(const GalleryModel& m, int32_t page, GalleryCursor at, int32_t dx, int32_t dy) {
  auto has = [&](int32_t c, int32_t r) { return galleryModelEntry(m, galleryCardIndex(page, c, r)) != nullptr; };
  // Adding the size before the remainder keeps a step left of 0 positive: (0 - 1 + 4) % 4 = 3.
  GalleryCursor to{(at.column + dx + kGalleryColumns) % kGalleryColumns, (at.row + dy + kGalleryRows) % kGalleryRows};
  if (has(to.column, to.row)) return to;
  if (dx > 0) {
    to.column = 0;
  } else if (dy > 0) {
    to.row = 0;
  } else if (dx < 0) {
    while (to.column > 0 && !has(to.column, to.row)) --to.column;
  } else if (dy < 0) {
    while (to.row > 0 && !has(to.column, to.row)) --to.row;
  }
  return to;
}

GalleryTurn galleryTurnPage(int32_t page, int32_t pageCount, int32_t dir, float screenW) {
  GalleryTurn t;
  t.page = page;
  if (pageCount < 2 || dir == 0) return t;
  t.page = page + (dir > 0 ? 1 : -1);
  if (t.page >= pageCount) {
    // The strip loops: page 0 comes in from the right.
    t.page = 0;
    t.jumpTo = screenW;
    t.jumped = true;
  } else if (t.page < 0) {
    t.page = pageCount - 1;
    // With three pages the strip jumps to -2880 and then slides to -1920, so the last page enters
    // from the left.
    t.jumpTo = -(static_cast<float>(pageCount) * screenW);
    t.jumped = true;
  }
  return t;
}

bool galleryPictureLayout(int32_t texW, int32_t texH, GalleryPictureLayout* out) {
  *out = GalleryPictureLayout{};
  if (texW <= 0 || texH <= 0) return false;
  // A 480 x 400 texture becomes 800 high and scrolls between -256 and 0; a 1920 x 1080 one becomes
  // 540 high and starts at y 2.
  const int32_t h = static_cast<int32_t>(960.0f / static_cast<float>(texW) * static_cast<float>(texH));
  out->height = static_cast<float>(h);
  if (h < 544) out->scrollY = 272.0f - static_cast<float>(h / 2);
  out->scrolls = h > 544;
  return true;
}

float galleryPictureScroll(const GalleryPictureLayout& p, float scrollY, float delta) {
  // For a short picture 544 - height is above 0, which would give std::clamp reversed limits.
  if (!p.scrolls) return scrollY;
  return std::clamp(scrollY + delta, 544.0f - p.height, 0.0f);
}

void galleryCopyText(char* out, int32_t size, const char* text) {
  if (out == nullptr || size <= 0) return;
  if (text == nullptr) text = "";
  size_t n = std::strlen(text);
  if (n > static_cast<size_t>(size - 1)) {
    n = static_cast<size_t>(size - 1);
    // Back off continuation bytes so a cut never splits a character.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(out, text, n);
  out[n] = '\0';
}

void galleryFormatTitle(char* out, int32_t size, const char* title, bool withRule) {
  if (out == nullptr || size <= 0) return;
  const int32_t rule = withRule && size > 2 ? 2 : 0;
  // The copy leaves two bytes free for the tag: with size 8 the title keeps at most 5 bytes, then
  // come the tag and the terminator.
  galleryCopyText(out, size - rule, title);
  if (rule != 0) std::strcat(out, "#-");
}
