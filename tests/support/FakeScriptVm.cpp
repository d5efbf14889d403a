/*
 * Runs assembled script text on the real script host, either one already running or one started
 * here. A load assembles into bytes_, opens image_ on them, and after that threads can be started
 * by label and stepped. The accessors check for a host or a valid image first and fall back to 0,
 * false or -1.
 */
#include "FakeScriptVm.h"

#include <cstring>

#include "Stcm2Assembler.h"
#include "script/host/ScriptHost.h"

namespace qvtest {

FakeScriptVm::FakeScriptVm() {
  // A host that is already running is shared and left running at the end; ownsHost_ is set only
  // when the init here succeeds.
  if (stcm2HostGet() == nullptr) {
    Stcm2HostConfig config;
    config.threadCount = 64;
    config.priorityCount = 16;
    ownsHost_ = stcm2HostInit(config);
  }
  host_ = stcm2HostGet();
}

FakeScriptVm::~FakeScriptVm() {
  // The host may have been ended since (a fixture's work system ends the host it finds): only the
  // one still running is touched.
  const bool live = host_ != nullptr && stcm2HostGet() == host_;
  // The host lets go of the image before it is closed, and the image is closed before an owned
  // host ends.
  if (live && image_.valid()) stcm2HostKillFile(host_, &image_);
  image_.close();
  if (ownsHost_ && live) stcm2HostTerm();
}

bool FakeScriptVm::load(const std::string& source, std::string* error) {
  std::string why;
  // The old script goes before the new one is assembled, so after a failed load no script is open,
  // not even the previous one.
  if (host_ != nullptr && image_.valid()) stcm2HostKillFile(host_, &image_);
  image_.close();
  if (!qvtools::stcm2Assemble(source, bytes_, why)) {
    if (error != nullptr) *error = why;
    return false;
  }
  if (image_.open(bytes_.data(), bytes_.size()) != 0) {
    if (error != nullptr) *error = "the image does not open";
    return false;
  }
  return true;
}

bool FakeScriptVm::hasExport(const char* name) const { return image_.valid() && image_.findExport(name) >= 0; }

int32_t FakeScriptVm::global(const char* name) const {
  const uint8_t* p = image_.valid() ? stcm2FindExportData(image_, name) : nullptr;
  int32_t v = 0;
  // Copied bytewise, so the export's data needs no particular alignment.
  if (p != nullptr) std::memcpy(&v, p, 4);
  return v;
}

bool FakeScriptVm::setGlobal(const char* name, int32_t value) {
  uint8_t* p = image_.valid() ? stcm2FindExportData(image_, name) : nullptr;
  if (p == nullptr) return false;
  std::memcpy(p, &value, 4);
  return true;
}

float FakeScriptVm::globalFloat(const char* name) const {
  // Reinterprets the bits instead of converting the number: 0x3F800000 reads as 1.0, and a missing
  // global's 0 as 0.0.
  const int32_t bits = global(name);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

float FakeScriptVm::globalFloatAt(const char* name, int32_t i) const {
  const uint8_t* p = image_.valid() ? stcm2FindExportData(image_, name) : nullptr;
  float f = 0.0f;
  if (p != nullptr && i >= 0) std::memcpy(&f, p + 4 * i, 4);
  return f;
}

int32_t FakeScriptVm::start(const char* label, int32_t ownerKey, int32_t priority) {
  return host_ != nullptr && image_.valid() ? stcm2HostStartThread(host_, &image_, label, ownerKey, priority) : -1;
}

bool FakeScriptVm::running(int32_t slot) const { return host_ != nullptr && stcm2HostIsLive(host_, slot); }

uint32_t FakeScriptVm::threadVar(int32_t slot, int32_t v) const {
  const uint32_t* p = host_ != nullptr ? stcm2HostGetThreadVar(host_, slot, v) : nullptr;
  // A missing variable also reads as 0; setThreadVar tells the two apart by returning false.
  return p != nullptr ? *p : 0;
}

bool FakeScriptVm::setThreadVar(int32_t slot, int32_t v, uint32_t value) {
  uint32_t* p = host_ != nullptr ? stcm2HostGetThreadVar(host_, slot, v) : nullptr;
  if (p == nullptr) return false;
  *p = value;
  return true;
}

void FakeScriptVm::step(int32_t n) {
  for (int32_t i = 0; i < n && host_ != nullptr; ++i) stcm2HostSchedule(host_);
}

}  // namespace qvtest
