/*
 * Starts and stops the window system for tests and records what windows are told. Windows made by
 * create() get recordingProc, which appends to the one list behind messages(). That list outlives
 * each system, so the fixture clears it before a test.
 */
#include "UiFixture.h"

#include <cstring>

#include "runtime/memory/MlMemory.h"

namespace uitest {

std::vector<Message>& messages() {
  static std::vector<Message> list;
  return list;
}

std::vector<uint32_t> messagesOf(const WndObject* win) {
  std::vector<uint32_t> out;
  for (const Message& m : messages())
    if (m.win == win) out.push_back(m.msg);
  return out;
}

int32_t recordingProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  messages().push_back(Message{win, msg, a, b});
  return 0;
}

WindowSystem::WindowSystem(bool withHeaps) {
  const size_t size = wndGetWorkSize();
  storage_.reset(new uint8_t[size + 64]);
  auto base = reinterpret_cast<uintptr_t>(storage_.get());
  // Rounds up to a 64-byte boundary; this skips at most 63 bytes, which the 64 spare ones cover.
  void* block = reinterpret_cast<void*>((base + 63) & ~uintptr_t{63});
  WndInitParams params;
  params.block = block;
  params.size = size;
  if (withHeaps) {
    if (mlMemory::Setup(4u << 20, 256, 32u << 20, 256) != 0) return;
    heaps_ = true;
    params.interfaceHeap = mlGetInterfaceHeap();
    params.resourceHeap = mlGetResourceHeap();
  }
  ok_ = wndInit(params);
}

WindowSystem::~WindowSystem() {
  // Only a system that started may end it: a refused second one must leave the first running.
  if (ok_) wndTerm();
  if (heaps_) mlMemory::Release();
}

WndObject* WndTest::create(const char* name, uint32_t style, float x, float y, float w, float h, int32_t frameType) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = name;
  desc.style = style;
  desc.x = x;
  desc.y = y;
  desc.w = w;
  desc.h = h;
  desc.frameType = frameType;
  desc.proc = recordingProc;
  return wndCreate(&desc);
}

}  // namespace uitest
