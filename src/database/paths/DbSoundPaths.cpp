// Sound, voice and event-scene path builders, and the movie and start-up logo tables.

#include <cstdint>

#include "database/paths/DbPathFormat.h"
#include "database/paths/DbPaths.h"
#include "database/state/DbSettings.h"
#include "middleware/fileload/FileLoadManager.h"

using dbpath::formatPath;

namespace {
constexpr int32_t kSoundVolume = kFsoVolumeSound;
constexpr int32_t kSoundPathsGameVolume = kFsoVolumeGame;

// Formats a sound path and then asks the volumes for it, so an add-on or the patch can replace it.
bool soundPath(uint32_t n, int32_t* archive, char* buffer, int32_t size, const char* format) {
  // The volume formatPath reports is dropped here, because pathFindArchive decides the real one
  // below. The caller's archive also stays untouched if the path does not fit.
  int32_t unused = 0;
  if (!formatPath(kSoundVolume, &unused, buffer, size, format, n)) return false;
  // The search needs the finished path, so it comes after formatting. With a null archive the
  // volumes are not asked at all and only the buffer is filled.
  if (archive != nullptr) *archive = pathFindArchive(buffer);
  return true;
}

// Both formats must consume exactly one unsigned number, since soundPath hands on n alone.
// Changing the setting between two calls changes the path for the same n.
bool voicePath(uint32_t n, int32_t* archive, char* buffer, int32_t size, const char* base, const char* english) {
  return soundPath(n, archive, buffer, size, dbGetConfigVoiceLanguage() != 0 ? english : base);
}

// The event builders have no archive parameter, so the return value carries it. Both results are
// nonzero, so a caller has to compare with -1 rather than test for truth.
int32_t eventResult(bool ok) { return ok ? kSoundPathsGameVolume : -1; }
}  // namespace

// The lowest add-on wins: a file present in volumes 7 and 9 and in the patch gives 7, because the
// loop returns before the later volumes are asked. A null path is answered with the sound volume,
// without a search.
int32_t pathFindArchive(const char* path) {
  if (path == nullptr) return kSoundVolume;
  for (int32_t v = kFsoVolumeAddonFirst; v <= kFsoVolumeAddonLast; ++v) {
    // The size doubles as the existence test, so a replacement file of zero bytes counts as
    // missing.
    if (fsoGetFileSizeInVolume(v, path) != 0) return v;
  }
  if (fsoGetFileSizeInVolume(kFsoVolumePatch, path) != 0) return kFsoVolumePatch;
  return kSoundVolume;
}

// The width is a minimum: 7 gives /BGM/007.hca and 1234 gives /BGM/1234.hca.
bool pathBgmHca(uint32_t n, int32_t* archive, char* buffer, int32_t size) {
  return soundPath(n, archive, buffer, size, "/BGM/%03u.hca");
}
// Jingles use five digits, so 42 gives /JINGLE/00042.hca.
bool pathJingleHca(uint32_t n, int32_t* archive, char* buffer, int32_t size) {
  return soundPath(n, archive, buffer, size, "/JINGLE/%05u.hca");
}
// The volume search runs on the full name, so an add-on that carries only the .hca of a number
// does not redirect its .at9.
bool pathBgmAt9(uint32_t n, int32_t* archive, char* buffer, int32_t size) {
  return soundPath(n, archive, buffer, size, "/BGM/%03u.at9");
}
bool pathJingleAt9(uint32_t n, int32_t* archive, char* buffer, int32_t size) {
  return soundPath(n, archive, buffer, size, "/JINGLE/%05u.at9");
}
// Number 1203 gives /VOICE/EVENT/00001203.hca, or the same name under /VOICE_EN.
bool pathVoiceEventHca(uint32_t n, int32_t* archive, char* buffer, int32_t size) {
  return voicePath(n, archive, buffer, size, "/VOICE/EVENT/%08u.hca", "/VOICE_EN/EVENT/%08u.hca");
}
// A .lip file shares its number with the audio but is searched for on its own, so the two can come
// from different volumes.
bool pathVoiceEventLip(uint32_t n, int32_t* archive, char* buffer, int32_t size) {
  return voicePath(n, archive, buffer, size, "/VOICE/EVENT/lip/%08u.lip", "/VOICE_EN/EVENT/lip/%08u.lip");
}
bool pathVoiceEventAt9(uint32_t n, int32_t* archive, char* buffer, int32_t size) {
  return voicePath(n, archive, buffer, size, "/VOICE/EVENT/%08u.at9", "/VOICE_EN/EVENT/%08u.at9");
}
bool pathVoiceBattleHca(uint32_t n, int32_t* archive, char* buffer, int32_t size) {
  return voicePath(n, archive, buffer, size, "/VOICE/BATTLE/%08u.hca", "/VOICE_EN/BATTLE/%08u.hca");
}
bool pathVoiceBattleLip(uint32_t n, int32_t* archive, char* buffer, int32_t size) {
  return voicePath(n, archive, buffer, size, "/VOICE/BATTLE/lip/%08u.lip", "/VOICE_EN/BATTLE/lip/%08u.lip");
}
bool pathVoiceBattleAt9(uint32_t n, int32_t* archive, char* buffer, int32_t size) {
  return voicePath(n, archive, buffer, size, "/VOICE/BATTLE/%08u.at9", "/VOICE_EN/BATTLE/%08u.at9");
}
// System voices use three digits where event and battle voices use eight.
bool pathVoiceSystemAt9(uint32_t n, int32_t* archive, char* buffer, int32_t size) {
  return voicePath(n, archive, buffer, size, "/VOICE/SYSTEM/%03u.at9", "/VOICE_EN/SYSTEM/%03u.at9");
}
// Forwards unchanged, so a new format in pathVoiceBattleHca reaches both names.
bool pathVoiceBattleHca2(uint32_t n, int32_t* archive, char* buffer, int32_t size) {
  return pathVoiceBattleHca(n, archive, buffer, size);
}
bool pathVoiceBattleLip2(uint32_t n, int32_t* archive, char* buffer, int32_t size) {
  return pathVoiceBattleLip(n, archive, buffer, size);
}

// Event paths name the game volume directly and skip pathFindArchive, so add-ons and the patch are
// not asked here. Number 12 gives /EVENT/BG/0012.tid.
int32_t pathEventBgTid(char* buffer, int32_t size, uint32_t n) {
  return eventResult(formatPath(kSoundPathsGameVolume, nullptr, buffer, size, "/EVENT/BG/%04u.tid", n));
}
// The folder comes without a trailing slash, so a caller appending a file name has to add the
// separator.
int32_t pathEventMaDir(char* buffer, int32_t size, uint32_t n) {
  return eventResult(formatPath(kSoundPathsGameVolume, nullptr, buffer, size, "/EVENT/MA/%04u", n));
}
int32_t pathEventMa(char* buffer, int32_t size, uint32_t n) {
  return eventResult(formatPath(kSoundPathsGameVolume, nullptr, buffer, size, "/EVENT/MA/%04u/main.MA", n));
}
// The extension is upper-case CL3, unlike main.cl3 in pathEventMp, so the two formats differ in
// more than the folder.
int32_t pathEventScript(char* buffer, int32_t size, uint32_t n) {
  return eventResult(formatPath(kSoundPathsGameVolume, nullptr, buffer, size, "/EVENT/SCRIPT/%04u/main.CL3", n));
}
// The fixed text goes in as an argument to "%s", so a percent sign in it would not be read as a
// conversion.
int32_t pathEventChapterAnimationSsa(char* buffer, int32_t size) {
  return eventResult(formatPath(kSoundPathsGameVolume, nullptr, buffer, size, "%s", "/EVENT/CHAPTER/animation.ssa"));
}
int32_t pathEventChapterTid(char* buffer, int32_t size, uint32_t n) {
  return eventResult(formatPath(kSoundPathsGameVolume, nullptr, buffer, size, "/EVENT/CHAPTER/%03u.tid", n));
}
int32_t pathEventChapterBgTid(char* buffer, int32_t size) {
  return eventResult(formatPath(kSoundPathsGameVolume, nullptr, buffer, size, "%s", "/EVENT/CHAPTER/bg.tid"));
}
int32_t pathEventChapterPartsTid(char* buffer, int32_t size) {
  return eventResult(formatPath(kSoundPathsGameVolume, nullptr, buffer, size, "%s", "/EVENT/CHAPTER/parts.tid"));
}
// Character 4 with costume 1 gives /EVENT/CHARA/MA/004/01; pathEventCharaMa repeats this prefix
// and must change with it.
int32_t pathEventCharaMaDir(char* buffer, int32_t size, uint32_t chara, uint32_t costume) {
  return eventResult(formatPath(kSoundPathsGameVolume, nullptr, buffer, size, "/EVENT/CHARA/MA/%03u/%02u", chara, costume));
}
int32_t pathEventCharaMa(char* buffer, int32_t size, uint32_t chara, uint32_t costume) {
  return eventResult(
      formatPath(kSoundPathsGameVolume, nullptr, buffer, size, "/EVENT/CHARA/MA/%03u/%02u/main.MA", chara, costume));
}
// The /EVENT/MP/%04u prefix is written out again in the four builders below, so moving the folder
// means editing all five.
int32_t pathEventMpDir(char* buffer, int32_t size, uint32_t n) {
  return eventResult(formatPath(kSoundPathsGameVolume, nullptr, buffer, size, "/EVENT/MP/%04u", n));
}
int32_t pathEventMpFaceMpb(char* buffer, int32_t size, uint32_t n) {
  return eventResult(formatPath(kSoundPathsGameVolume, nullptr, buffer, size, "/EVENT/MP/%04u/face.mpb", n));
}
int32_t pathEventMpTexAllTid(char* buffer, int32_t size, uint32_t n) {
  return eventResult(formatPath(kSoundPathsGameVolume, nullptr, buffer, size, "/EVENT/MP/%04u/tex_all.tid", n));
}
int32_t pathEventMp(char* buffer, int32_t size, uint32_t n) {
  return eventResult(formatPath(kSoundPathsGameVolume, nullptr, buffer, size, "/EVENT/MP/%04u/main.cl3", n));
}
// Scene 12 with motion 3 gives /EVENT/MP/0012/anm/0003.amb.
int32_t pathEventMpAnmAmb(char* buffer, int32_t size, uint32_t n, uint32_t motion) {
  return eventResult(formatPath(kSoundPathsGameVolume, nullptr, buffer, size, "/EVENT/MP/%04u/anm/%04u.amb", n, motion));
}

namespace {
// Volume and path share a row so that the paired getters cannot disagree. The paths are string
// literals: they stay valid for the whole run and must not be freed.
struct VolumePath {
  int32_t volume;
  const char* path;
};
// Callers choose by position, so a row inserted in the middle renumbers those after it.
constexpr VolumePath kMovies[] = {{kFsoVolumeMovie, "/MOVIE/game_op.usm"},
                                   {kFsoVolumeMovie, "/MOVIE/game_ed.usm"},
                                   {kFsoVolumeMovie, "/MOVIE/game_event.usm"}};
// Four studio logo movies, then the notice picture shown before the title.
constexpr VolumePath kLogos[] = {{kFsoVolumeMovie, "/LOGO/logo00.usm"},
                                 {kFsoVolumeMovie, "/LOGO/logo01.usm"},
                                 {kFsoVolumeMovie, "/LOGO/logo02.usm"},
                                 {kFsoVolumeMovie, "/LOGO/logo03.usm"},
                                 {kFsoVolumeSystem, "/protect/copy.tid"}};
// N is deduced from the table, so the bound follows when rows are added. Index 3 is refused for
// the three movies but gives the fourth logo.
template <size_t N>
const VolumePath* row(const VolumePath (&table)[N], int32_t n) {
  return n >= 0 && static_cast<size_t>(n) < N ? &table[n] : nullptr;
}
}  // namespace

int32_t pathGetMovieVolume(int32_t n) { return row(kMovies, n) != nullptr ? row(kMovies, n)->volume : -1; }
const char* pathGetMoviePath(int32_t n) { return row(kMovies, n) != nullptr ? row(kMovies, n)->path : nullptr; }
// Row 4 lies on another volume than rows 0 to 3, so a caller has to ask for the volume of each
// row.
int32_t pathGetLogoVolume(int32_t n) { return row(kLogos, n) != nullptr ? row(kLogos, n)->volume : -1; }
const char* pathGetLogoPath(int32_t n) { return row(kLogos, n) != nullptr ? row(kLogos, n)->path : nullptr; }
