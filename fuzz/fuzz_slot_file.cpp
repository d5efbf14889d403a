// Feeds arbitrary bytes to the slot file reader as a slot file and its data file, and reads the
// slot information's fields the way the slot list and qvtool do.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/Log.h"
#include "runtime/save/SlotFile.h"

namespace {
void quiet(qv::LogLevel, const char*, void*) {}

void readFields(const uint8_t* slot) {
  std::vector<uint8_t> info(slot + kSlotFileInfoOffset, slot + kSlotFileInfoOffset + kSlotInfoSize);
  slotInfoTerminateTexts(info.data());
  for (SlotText t : {SlotText::Title, SlotText::Subtitle, SlotText::Detail, SlotText::IconPath}) {
    const std::string text = slotInfoText(info.data(), t);
    if (text.size() >= slotTextField(t).size) std::abort();
    if (std::strlen(reinterpret_cast<const char*>(info.data() + slotTextField(t).offset)) != text.size()) std::abort();
  }
  volatile uint32_t sink = slotInfoStatus(info.data()) + slotInfoSaveTime(info.data()).year;
  (void)sink;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::logSetSink(quiet, nullptr);
  // The whole input as a slot file with no data, then split: the first 884 bytes as the slot file.
  SlotFileCheck whole = slotFileCheck(data, size, nullptr, 0);
  if (whole.usable && size != kSlotFileSize) std::abort();
  const size_t slotSize = size < kSlotFileSize ? size : kSlotFileSize;
  const SlotFileCheck check = slotFileCheck(data, slotSize, data + slotSize, size - slotSize);
  if (check.usable && (!check.infoDigestOk || !check.dataDigestOk || check.version < 0)) std::abort();
  if (!check.usable && check.reason[0] == '\0') std::abort();
  if (slotSize == kSlotFileSize) readFields(data);
  return 0;
}
