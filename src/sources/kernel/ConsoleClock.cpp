/*
 * Converts between calendar dates, seconds since 1970 and microsecond ticks since year 1, all in
 * local time without any zone correction. The current time comes from the platform clock as a date
 * record, is turned into a day count and then into seconds, and the microseconds are added last.
 * The way back splits off whole days first and rebuilds the date from them.
 */
#include "platform/os/Clock.h"
#include "sources/kernel/ConsoleServices.h"

namespace {

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
constexpr int64_t daysFromCivil(int64_t year, int64_t month, int64_t day) {
  // Years are counted from March, so a leap day is the last day of its year and shifts no month
  // after it.
  year -= month <= 2 ? 1 : 0;
  // Rounds down for negative years too: -1 belongs to era -1, not 0.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  // Gives 0 for 1 March and 31 for 1 April.
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // Moves the zero from 0000-03-01 to 1970-01-01: that date has era 4 and day 135080 of the era,
  // and 584388 + 135080 - 719468 is 0.
  return era * 146097 + dayOfEra - 719468;
}

void civilFromDays(int64_t days, int64_t& year, int64_t& month, int64_t& day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  // Takes out the leap days before dividing, or the last day of a leap year would count as the
  // next year: day 1460 gives 1459 / 365 = 3, not 4.
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Inverts the month formula above: day 31 gives index 1, April, and then day 1.
  const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  month = monthIndex + (monthIndex < 10 ? 3 : -9);
  year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

constexpr int64_t kSecondsPerDay = 86400;
constexpr uint64_t kMicrosPerSecond = 1000000;
// Seconds from 0001-01-01 to 1970-01-01.
constexpr int64_t kTickEpochOffset = -daysFromCivil(1, 1, 1) * kSecondsPerDay;

KernelDateTime fromLocal(const platform::os::LocalTime& t) {
  return KernelDateTime{static_cast<uint16_t>(t.year),
                        static_cast<uint16_t>(t.month),
                        static_cast<uint16_t>(t.day),
                        static_cast<uint16_t>(t.hour),
                        static_cast<uint16_t>(t.minute),
                        static_cast<uint16_t>(t.second),
                        static_cast<uint32_t>(t.millisecond) * 1000};
}

uint64_t localTick() {
  // Seconds and microseconds must come from this single reading; two readings could straddle a
  // second.
  const KernelDateTime now = fromLocal(platform::os::localTimeNow());
  return static_cast<uint64_t>(kernelDateTimeToCalendarTime(now) + kTickEpochOffset) * kMicrosPerSecond +
         now.microsecond;
}

}  // namespace

int32_t kernelGetLocalDateTime(KernelDateTime* out) {
  if (out == nullptr) return -1;
  *out = fromLocal(platform::os::localTimeNow());
  return 0;
}

uint64_t kernelGetLocalTime() {
  const KernelDateTime now = fromLocal(platform::os::localTimeNow());
  return static_cast<uint64_t>(kernelDateTimeToCalendarTime(now)) * kMicrosPerSecond + now.microsecond;
}

int64_t kernelDateTimeToCalendarTime(const KernelDateTime& t) {
  // Fields are not range-checked: hour 24 simply runs into the next day.
  return daysFromCivil(t.year, t.month, t.day) * kSecondsPerDay + t.hour * 3600 + t.minute * 60 + t.second;
}

KernelDateTime kernelCalendarTimeToDateTime(int64_t seconds) {
  int64_t days = seconds / kSecondsPerDay;
  int64_t rest = seconds % kSecondsPerDay;
  // Division truncates towards zero, so times before 1970 need a borrowed day: -1 becomes day -1
  // with 86399 seconds left, 1969-12-31 23:59:59.
  if (rest < 0) {
    rest += kSecondsPerDay;
    --days;
  }
  int64_t year, month, day;
  civilFromDays(days, year, month, day);
  return KernelDateTime{static_cast<uint16_t>(year),
                        static_cast<uint16_t>(month),
                        static_cast<uint16_t>(day),
                        static_cast<uint16_t>(rest / 3600),
                        static_cast<uint16_t>(rest / 60 % 60),
                        static_cast<uint16_t>(rest % 60),
                        0};
}

uint32_t rtcGetTickResolution() { return kMicrosPerSecond; }

int32_t sceRtcGetTick(uint64_t* tickOut) {
  if (tickOut == nullptr) return -1;
  *tickOut = localTick();
  return 0;
}

int32_t sceRtcGetLastAdjustedTick(uint64_t* tickOut) { return sceRtcGetTick(tickOut); }

int32_t sceRtcSetTick(KernelDateTime* out, const uint64_t* tick) {
  if (out == nullptr || tick == nullptr) return -1;
  // The year must fit the record: 9999-12-31 23:59:59 is the last tick taken.
  const int64_t lastSecond = daysFromCivil(10000, 1, 1) * kSecondsPerDay + kTickEpochOffset - 1;
  const uint64_t seconds = *tick / kMicrosPerSecond;
  // Compared unsigned, before the cast and before out is written, so a refused tick leaves the
  // record untouched.
  if (seconds > static_cast<uint64_t>(lastSecond)) return -1;
  *out = kernelCalendarTimeToDateTime(static_cast<int64_t>(seconds) - kTickEpochOffset);
  // Has to follow the conversion, which sets the microseconds to 0.
  out->microsecond = static_cast<uint32_t>(*tick % kMicrosPerSecond);
  return 0;
}
