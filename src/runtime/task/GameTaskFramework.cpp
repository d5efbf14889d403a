/*
 * Sets up a task manager on a heap buffer with two root tasks and hands all three out through
 * getters over one shared record. gtfInit must succeed before the roots are used, and gtfTerm
 * undoes it; gtfKillAll empties the tree but keeps the manager.
 */
#include "runtime/task/GameTaskFramework.h"

#include <cstdlib>
#include <new>

#include "base/Log.h"

namespace {

GameTaskFramework gFramework{};

int rootCallback(PruvTaskManager*, int, PruvTask*) { return kPruvRunChildren; }

}  // namespace

int gtfInit() {
  if (gFramework.manager) return -1;
  size_t bytes = PruvTaskManager::GetBufferSize(kGtfTaskCount);
  void* buffer = std::malloc(bytes);
  auto* manager = new (std::nothrow) PruvTaskManager();
  if (!buffer || !manager || manager->Init(buffer, bytes) == 0) {
    QV_LOG_ERROR("gtfInit: no task manager for %u tasks", kGtfTaskCount);
    delete manager;
    std::free(buffer);
    return -1;
  }
  gFramework.manager = manager;
  // Higher priority comes first in the list, so 1 puts gtfWork ahead of gtfRender at -1.
  gFramework.gtfWork = manager->CreateRootTask(0, "gtfWork", kGtfRootKey, 1, rootCallback, nullptr);
  gFramework.gtfRender = manager->CreateRootTask(0, "gtfRender", kGtfRootKey, -1, rootCallback, nullptr);
  if (!gFramework.gtfWork || !gFramework.gtfRender) {
    QV_LOG_ERROR("gtfInit: root tasks not created");
    gtfTerm();
    return -1;
  }
  return 0;
}

void gtfTerm() {
  if (!gFramework.manager) return;
  // Destroy makes the remaining destroy calls, which can still reach the manager through
  // gFramework, and hands back the malloc buffer.
  void* buffer = gFramework.manager->Destroy();
  std::free(buffer);
  delete gFramework.manager;
  gFramework = GameTaskFramework{};
}

void gtfKillAll() {
  if (!gFramework.manager) return;
  gFramework.manager->KillAll();
  // The root records are freed at the end of the next pass and may be reused after that.
  gFramework.gtfWork = nullptr;
  gFramework.gtfRender = nullptr;
}

PruvTaskManager* gtfGetManager() { return gFramework.manager; }
PruvTask* gtfWork() { return gFramework.gtfWork; }
PruvTask* gtfRender() { return gFramework.gtfRender; }
const GameTaskFramework& gtfGetFramework() { return gFramework; }
