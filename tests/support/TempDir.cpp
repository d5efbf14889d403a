#include "TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace qvtest {

TempDir::TempDir() {
  namespace fs = std::filesystem;
  const char* base = std::getenv("QV_TEST_TMP");
  const fs::path root = base != nullptr ? fs::path(base) : fs::temp_directory_path() / "quorvale-tests";
  std::error_code ec;
  fs::create_directories(root, ec);
  std::random_device entropy;
  // create_directory fails when the name exists, so parallel test processes never share a folder.
  for (;;) {
    const fs::path candidate = root / ("t" + std::to_string(entropy()));
    if (fs::create_directory(candidate, ec)) {
      path_ = candidate.string();
      break;
    }
  }
}

TempDir::~TempDir() {
  // QV_KEEP_TEST_FILES=1 keeps a test's folder (inputs, logs, pictures) for a look after the run.
  const char* keep = std::getenv("QV_KEEP_TEST_FILES");
  if (keep != nullptr && std::string(keep) == "1") return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace qvtest
