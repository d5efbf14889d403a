// qvtool sample: writes the small data set the program can be started on.

#include <string>

#include "Command.h"
#include "InputFile.h"
#include "SampleData.h"

namespace {

int run(int argc, char** argv) {
  if (argc != 2) return qvtool::usageError(argv[0], "FOLDER");
  return qvtools::writeSampleDataSet(argv[1]) ? 0 : 1;
}

}  // namespace

QVTOOL_COMMAND(sample, "sample", "FOLDER", "write a small data set of the project's own making (archives under FOLDER/data)",
               run);
