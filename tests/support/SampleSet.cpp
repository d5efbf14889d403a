/*
 * Settles on one sample set folder per process, either the shared one or one written here, and
 * takes the listing and the copies from it.
 */
#include "SampleSet.h"

#include <cstdlib>
#include <filesystem>

#include "RunQvtool.h"
#include "TempDir.h"

namespace qvtest {

namespace {

// The set the ctest run wrote; its stamp file goes in last, so a set that has one is whole.
std::string sharedByCtest() {
  const char* folder = std::getenv("QV_SAMPLE_SET");
  if (folder == nullptr || folder[0] == '\0') return {};
  std::error_code ec;
  return std::filesystem::exists(std::string(folder) + "/written-by", ec) ? std::string(folder) : std::string();
}

}  // namespace

const std::string& sampleSet() {
  // Worked out on the first call and kept for the process, a failure included: after an empty path
  // no later call tries again.
  static const std::string folder = [] {
    std::string shared = sharedByCtest();
    if (!shared.empty()) return shared;
    static TempDir own;
    const ToolResult r = runCommand(quoted(QV_SAMPLE_QVTOOL) + " sample " + quoted(own.path()), own, "sample");
    return r.status == 0 ? own.path() : std::string();
  }();
  return folder;
}

std::string sampleSetListing() {
  const std::string& set = sampleSet();
  return set.empty() ? std::string() : readWholeFile(set + "/sample.out");
}

bool copySampleSet(const std::string& folder) {
  namespace fs = std::filesystem;
  const std::string& set = sampleSet();
  if (set.empty()) return false;
  std::error_code ec;
  fs::create_directories(folder, ec);
  // Without an overwrite option the copy fails on a file that is already there, so folder/data
  // must not hold these files yet.
  fs::copy(set + "/data", folder + "/data", fs::copy_options::recursive, ec);
  return !ec;
}

}  // namespace qvtest
