// The opening event's media: the chapter card's pictures and title animation, the caption rows, the
// event movie, music 1, event voice 2 with its lip file, and the small sound-effect bank the script
// carries.

#include <cstdint>
#include <string>
#include <vector>

#include "MovieWriter.h"
#include "SampleData.h"
#include "SampleEvent.h"
#include "SampleEventArt.h"
#include "SoundTableWriter.h"
#include "SsaWriter.h"
#include "TextPicture.h"
#include "TidWriter.h"
#include "anim2d/ssa/SsaData.h"

namespace qvtools {
namespace {

std::vector<uint8_t> mediaPicture(const char* name, uint32_t width, uint32_t height, const uint8_t (&top)[3],
                                  const uint8_t (&bottom)[3]) {
  TidDocument doc;
  TidWriterImage image;
  image.name = name;
  image.width = width;
  image.height = height;
  image.data.reserve(static_cast<size_t>(width) * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* c = y < height / 2 ? top : bottom;
    for (uint32_t x = 0; x < width; ++x) image.data.insert(image.data.end(), {c[0], c[1], c[2], 0xFF});
  }
  doc.images.push_back(std::move(image));
  return writeTid(doc);
}

}  // namespace

std::vector<uint8_t> sampleEventSeBank() { return writeStandInAcb("EventSE", {"event_chime"}); }

void addEventMediaSample(SampleArchive& archive) {
  archive.add("EVENT/CHAPTER/bg.tid",
              sampleChapterBackdrop(960, 544), "chapter card background: a night sky over the mountains (TID)");
  archive.add("EVENT/CHAPTER/parts.tid",
              mediaPicture("chapter_parts", 960, 64, kSampleChapterStrip, kSampleChapterStrip),
              "chapter card edge strips, top half and bottom half (TID)");
  // The title plays once, fading in over its first second, and stays: the script waits for its end.
  archive.add("EVENT/CHAPTER/animation.ssa",
              wordSsa("chapter_title", 1024, 128, true, WordSsaOptions{60, false, 30, 0}),
              "chapter card title animation: the title fades in over 1 s and holds, 2 s, once (ssa)");
  archive.add("EVENT/CHAPTER/001.tid",
              wordSheet("chapter_001", 1024, 128, 72, "Chapter 1: The North Road", {255, 240, 200}, true),
              "chapter 1 title sheet: its words (TID)");
  // Every row is drawn at the caption's centre, so each row's animation places its own words.
  archive.add("EVENT/TELOP/001/01/Anm001.ssa", wordSsa("telop_row1", 1024, 64, true, WordSsaOptions{60, true, 0, -22}),
              "caption 1 row 1 animation: its words above the middle (ssa)");
  archive.add("EVENT/TELOP/001/01/Tex001.tid",
              wordSheet("telop_001", 1024, 64, 40, "Three days from the city", {255, 255, 255}, true),
              "caption 1 row 1 sheet: its words (TID)");
  archive.add("EVENT/TELOP/001/01/Anm002.ssa", wordSsa("telop_row2", 1024, 64, true, WordSsaOptions{60, true, 0, 22}),
              "caption 1 row 2 animation: its words below the middle (ssa)");
  archive.add("EVENT/TELOP/001/01/Tex002.tid",
              wordSheet("telop_002", 1024, 64, 40, "The north road, at dawn", {255, 255, 255}, true),
              "caption 1 row 2 sheet: its words (TID)");
}

std::string sampleEventVoiceLip() {
  LipSyncDocument lip;
  lip.title = "event_voice_2";
  lip.speaker = "sample";
  struct Syllable {
    LipShape shape;
    int32_t frames, level;
  };
  // 6 silent frames, a long open vowel and a long rest (half a second each, so a picture taken a frame
  // after either began still shows it on a slow machine), eight quick syllables and rests (48 frames),
  // then silence: 120 frames, two seconds.
  const Syllable syllables[] = {
      {LipShape::A, 30, 800},    {LipShape::Silence, 30, 0},
      {LipShape::A, 5, 900},     {LipShape::Silence, 1, 0}, {LipShape::I, 5, 600},  {LipShape::U, 6, 700},
      {LipShape::Silence, 1, 0}, {LipShape::E, 5, 500}, {LipShape::O, 6, 800},  {LipShape::Silence, 2, 0},
      {LipShape::A, 6, 1000}, {LipShape::I, 5, 400},   {LipShape::Silence, 1, 0}, {LipShape::O, 5, 650},
  };
  auto add = [&lip](LipShape shape, int32_t frames, int32_t level) {
    for (int32_t i = 0; i < frames; ++i) {
      LipSyncFrame frame;
      frame.shape = shape;
      frame.level = level;
      lip.frames.push_back(frame);
    }
  };
  add(LipShape::Silence, 6, 0);
  for (const Syllable& s : syllables) add(s.shape, s.frames, s.level);
  add(LipShape::Silence, kSampleEventVoiceSeconds * 60 - static_cast<int32_t>(lip.frames.size()), 0);
  return writeLipSync(lip);
}

void addEventMediaSound(SampleArchive& archive) {
  // Music 1 and voice 2 themselves are cues of the sound project's banks.
  const std::string text = sampleEventVoiceLip();
  const std::vector<uint8_t> lipBytes(text.begin(), text.end());
  for (const char* folder : {"VOICE", "VOICE_EN"})
    archive.add(std::string(folder) + "/EVENT/lip/00000002.lip", lipBytes, "event voice 2 lip-sync text");
}

void addEventMediaMovie(SampleArchive& archive) {
  archive.add("MOVIE/game_event.usm", sampleEventMovieBytes(), "event movie (ASF: WMV2 320x176, 30 fps, 2 s, dawn along the river; WMA2 chords and a tune)");
}

}  // namespace qvtools
