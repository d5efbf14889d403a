// qvtool ui cells: the UI sprite table's layout, one line per piece, with what the sample data set
// draws there: a map of the interface sheets for whoever draws art for them. qvtool ui icons: the
// same for the window icon sheet.

#include <cstdio>
#include <string>

#include "Command.h"
#include "InputFile.h"
#include "SampleInterfaceArt.h"
#include "SampleWindowArt.h"
#include "game/core/GameWndRes.h"
#include "ui/sprite/UiSprite.h"

namespace {

constexpr const char* kUiUsage = "cells [--english] | icons";

int iconsRun() {
  for (int32_t n = 1; n <= kGameWndIconCount; ++n) {
    GameWndIconPlace place;
    if (!gameWndIconPlace(n, &place)) continue;
    std::printf("%d\t%s\t%g %g %g %g\t%s\n", n, qvtools::kSampleIconSheetPath, place.x, place.y, place.w, place.h,
                qvtools::sampleIconArt(n).c_str());
  }
  return 0;
}

int uiRun(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "icons") return iconsRun();
  if (argc < 2 || argc > 3 || std::string(argv[1]) != "cells") return qvtool::usageError(argv[0], kUiUsage);
  if (argc == 3 && std::string(argv[2]) != "--english") return qvtool::usageError(argv[0], kUiUsage);
  const int32_t language = argc == 3 ? 1 : 0;
  for (int32_t n = 0; n <= kUiSpriteLast; ++n) {
    int32_t texture = 0;
    float x, y, w, h;
    if (!uiSpriteLayout(n, language, &texture, &x, &y, &w, &h)) continue;
    const char* sheet = qvtools::sampleInterfaceSheetPath(texture);
    std::printf("%d\t%s\t%g %g %g %g\t%s\n", n, sheet != nullptr ? sheet : "?", x, y, w, h,
                qvtools::sampleInterfaceCellArt(n).c_str());
  }
  return 0;
}

}  // namespace

QVTOOL_COMMAND(ui, "ui", kUiUsage,
               "lists the UI sprite cells (or the window icons): sheet, rectangle (layout pixels) and what the sample draws there", uiRun);
