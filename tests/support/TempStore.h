#pragma once
// The store service started on a fresh folder ("store" inside a TempDir, created by the start), so a
// test reads and writes settings, save files and achievements without touching the player's own
// store. Stops the service and goes back to the default folder when the object goes.

#include <string>

#include "TempDir.h"

namespace qvtest {

class TempStore {
 public:
  TempStore();
  ~TempStore();
  TempStore(const TempStore&) = delete;
  TempStore& operator=(const TempStore&) = delete;

  const std::string& folder() const { return folder_; }
  std::string file(const std::string& name) const { return folder_ + "/" + name; }
  // Writes a file straight into the folder, bypassing the store (fixtures for readers).
  void put(const std::string& name, const std::string& bytes) const;
  // The bytes of a file in the folder, or empty.
  std::string get(const std::string& name) const;

 private:
  TempDir dir_;
  std::string folder_;
};

}  // namespace qvtest
