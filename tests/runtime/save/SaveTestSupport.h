#pragma once
// Shared by the save tests: slot information made by the project's writer, a scripted local time,
// and names of a slot's files.

#include <cstdint>
#include <string>
#include <vector>

#include "SlotFileWriter.h"
#include "platform/os/Clock.h"

namespace savetest {

inline std::vector<uint8_t> infoWith(const std::string& subtitle, const std::vector<uint8_t>& detail = {}) {
  qvtools::SlotInfoSpec spec;
  spec.subtitle = subtitle;
  spec.detail = detail;
  return qvtools::writeSlotInfo(spec);
}

inline std::string dataName(int slot) {
  char name[32];
  std::snprintf(name, sizeof name, "data%04d.sav", slot);
  return name;
}

inline std::string slotName(int slot) { return dataName(slot) + "slot"; }

// While it lives, the local time reads as the time it was set to.
class FixedLocalTime {
 public:
  explicit FixedLocalTime(int year, int month, int day, int hour, int minute, int second, int millisecond = 0) {
    set(year, month, day, hour, minute, second, millisecond);
    platform::os::setLocalTimeOverride(&FixedLocalTime::now, this);
  }
  ~FixedLocalTime() { platform::os::setLocalTimeOverride(nullptr, nullptr); }
  FixedLocalTime(const FixedLocalTime&) = delete;
  FixedLocalTime& operator=(const FixedLocalTime&) = delete;

  void set(int year, int month, int day, int hour, int minute, int second, int millisecond = 0) {
    time_ = platform::os::LocalTime{year, month, day, hour, minute, second, millisecond, 0};
  }

 private:
  static platform::os::LocalTime now(void* self) { return static_cast<FixedLocalTime*>(self)->time_; }
  platform::os::LocalTime time_{};
};

}  // namespace savetest
