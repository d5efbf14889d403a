#pragma once
// The run of the sample data set that several suites check, each its own part: the boot (TitleRun,
// BootProgram), the start-up logos skipped by a press during the first (LogoProgram), the database
// made, ready and released (DatabaseProgram), the title's opening movie skipped, the title picture
// taken once the menu takes input, and the menu moved right twice and left three times (wrapping to
// exit) and exit chosen, which ends the program (TitleRun).

#include <string>

#include "E2eRun.h"

namespace qvtest {

inline E2eSpec titleFlowSpec() {
  E2eSpec spec;
  spec.args = " --seed 7";
  spec.smallWindow = false;  // the title picture is compared at 1280 x 720
  spec.script = "# presses from early on: those before the first logo shows change nothing\n" +
                e2ePresses("Circle", 4, 3000, 4) +
                "wait logos: 0 \"/LOGO/logo00.usm\"\n"
                "# a press during the first logo skips it and every one after it\n" +
                e2ePresses("Circle", 2, 3000, 4) +
                "wait title: the opening movie starts\n"
                "# cancel taps skip the movie and never choose an entry\n" +
                e2ePresses("Cross", 10, 3000, 20) +
                "wait title: the menu takes input\n"
                "10 shot @/title.png\n"
                "20 Right\n30 Right\n40 Left\n50 Left\n60 Left\n80 Circle\n";
  return spec;
}

// `afresh`: made anew under ctest (TitleRun.TheSharedRunEndsBeforeItsFrameLimit does it for the others).
inline const E2eRun& titleFlowRun(bool afresh = false) { return sharedRun("title-flow", titleFlowSpec(), afresh); }

}  // namespace qvtest
