#pragma once
// The gallery's arithmetic without windows: eased values, the entry list laid out on pages of twelve
// cards (four columns, three rows), the completion rate, cursor and page moves, the search for the
// next unlocked entry and the picture viewer's layout and scroll limits.

#include <cstdint>

struct stGallery;

// An eased value: over N frames at 60 frames per second a linear move to the target.
struct GalleryEase {
  float current = 0.0f;
  float target = 0.0f;
  float framesLeft = 0.0f;
};
void galleryEaseSet(GalleryEase* e, float value);  // at once
void galleryEaseStart(GalleryEase* e, float target, float frames);
// `frameStep` is 60 / the frame rate.
void galleryEaseStep(GalleryEase* e, float frameStep);
bool galleryEaseMoving(const GalleryEase& e);

constexpr int32_t kGalleryColumns = 4;
constexpr int32_t kGalleryRows = 3;
constexpr int32_t kGalleryCards = kGalleryColumns * kGalleryRows;
// Gallery numbers reach 65,535; a table with one stray high number must not make thousands of pages.
constexpr int32_t kGalleryMaxEntries = 1200;

// The entries by gallery number - 1 (null for a hole) and their unlock state.
struct GalleryModel {
  const stGallery* entries[kGalleryMaxEntries] = {};
  bool unlocked[kGalleryMaxEntries] = {};
  int32_t entryCount = 0;
  int32_t pageCount = 1;
};
int32_t galleryPageCount(int32_t entryCount);
// From the database and the save image; false (an empty model) without records.
bool galleryModelBuild(GalleryModel* m);
const stGallery* galleryModelEntry(const GalleryModel& m, int32_t index);
bool galleryModelUnlocked(const GalleryModel& m, int32_t index);
int32_t galleryCardIndex(int32_t page, int32_t column, int32_t row);
// floor(unlocked x 100) / (entries - holes); the undivided value when no record exists.
uint32_t galleryCompletion(const GalleryModel& m);
// The next unlocked entry from `start` stepping by `dir` (+1 or -1) with wrap-around; -1 when only the
// start (or nothing) is unlocked.
int32_t galleryNextUnlocked(const GalleryModel& m, int32_t start, int32_t dir);

struct GalleryCursor {
  int32_t column = 0;
  int32_t row = 0;
};
// One cursor key on a page: the new column and row wrap; an empty card sends a move right to column 0
// and a move down to row 0, while left and up keep stepping until a card with a record or the edge.
GalleryCursor galleryMoveCursor(const GalleryModel& m, int32_t page, GalleryCursor at, int32_t dx, int32_t dy);

// A page turn by `dir`: the new page, and where the page strip jumps before it slides to
// -(page x screen width); `jumped` is false when it slides from where it is.
struct GalleryTurn {
  int32_t page = 0;
  float jumpTo = 0.0f;
  bool jumped = false;
};
GalleryTurn galleryTurnPage(int32_t page, int32_t pageCount, int32_t dir, float screenW);

// A still picture shown 960 wide: its height, the scroll y it starts at (centred when shorter than the
// screen) and whether it scrolls. False for a texture without width or height.
struct GalleryPictureLayout {
  float height = 0.0f;
  float scrollY = 0.0f;
  bool scrolls = false;
};
bool galleryPictureLayout(int32_t texW, int32_t texH, GalleryPictureLayout* out);
// The scroll y after moving by `delta`, held between 544 - height and 0.
float galleryPictureScroll(const GalleryPictureLayout& p, float scrollY, float delta);

// Bounded "%s" copy cut at a character boundary of UTF-8 text.
void galleryCopyText(char* out, int32_t size, const char* text);
// The detail window's title line: the title, and the rule tag after it when a detail text follows;
// the rule is never cut off by a long title.
void galleryFormatTitle(char* out, int32_t size, const char* title, bool withRule);
