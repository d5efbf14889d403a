#pragma once
// The chapter title card and the caption as the script commands drive them. The card ("AdvChapter")
// and the caption ("AdvTelop") offer themselves through a hook record (advOverlayInstall puts theirs
// in); without one the commands find neither and finish at once.

#include <cstdint>

struct AdvTelopData;
struct PruvTask;
struct Stcm2Vm;

// Card states.
constexpr uint8_t kAdvChapterIdle = 0;
constexpr uint8_t kAdvChapterDismissed = 3;
constexpr uint8_t kAdvChapterShown = 4;  // shown and waiting

struct AdvChapterWork {
  int32_t chapter;
  uint32_t dismissMask;  // pad buttons that dismiss the card
  uint8_t state;
};

struct AdvOverlayHooks {
  // The card under the task root with its chapter number and no dismiss button; false when not made.
  bool (*chapterCreate)(int32_t chapter);
  AdvChapterWork* (*chapter)();  // null without a card
  void (*chapterKill)();
  void (*chapterPlay)();        // sets the animation's playing flag
  bool (*chapterAnimEnded)();
  void (*chapterPause)(bool pause);  // the title animation frozen while the scene is hidden
  // The caption under the resource root, and the live one (null without).
  AdvTelopData* (*captionCreate)(PruvTask* parent);
  AdvTelopData* (*caption)();
  void (*captionClose)(AdvTelopData* caption);
};
void advSetOverlayHooks(const AdvOverlayHooks* hooks);  // null: none
AdvTelopData* advOverlayCaption();
void advOverlayChapterPause(bool pause);
// What holds a busy wait: the card shown and waiting while its title animation is short of its last
// frame; a caption row whose texture or animation bank is still loading.
bool advOverlayChapterBusy();
bool advOverlayCaptionBusy();
// The real card and caption.
void advOverlayInstall();

// ---- The card ----
// "AdvChapter" under the parent (the work root for null) for the chapter; false when not made.
bool advChapterCreate(PruvTask* parent, int32_t chapter);
void advChapterKill();
bool advChapterExists();
AdvChapterWork* advChapterGetWork();  // null without a card
// The title animation reached its last frame; an animation that is missing or failed to load counts
// as ended.
bool advChapterAnimEnded();
void advChapterSetPaused(bool pause);

int advCmdChapterOpen(Stcm2Vm* vm);
int advCmdChapter(Stcm2Vm* vm);
int advCmdChapterWait(Stcm2Vm* vm);
int advCmdTelop(Stcm2Vm* vm);
int advCmdTelopSsa(Stcm2Vm* vm);
