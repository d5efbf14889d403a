/*
 * Keeps letters on doubly linked lists and lends them to windows from one free list in the window
 * system's work. A letter is taken from the head of that list, and a window's whole chain goes
 * back on its tail, so nodes are recycled rather than allocated. Nodes carry their own links, so
 * each can be on one list at a time.
 */
#include "ui/core/WndLetterList.h"

#include "ui/core/WndSystemWork.h"

void wndLetterListClear(WndLetterList* list) {
  if (list == nullptr) return;
  list->first = nullptr;
  list->last = nullptr;
}

void wndLetterClearLinks(WndLetter* node) {
  if (node == nullptr) return;
  node->prev = nullptr;
  node->next = nullptr;
}

void wndLetterListAppend(WndLetterList* list, WndLetter* chain) {
  if (list == nullptr || chain == nullptr) return;
  WndLetter* last = chain;
  while (last->next != nullptr) last = last->next;
  // Links inside the chain stay as they are, so it must already be off its old list.
  chain->prev = list->last;
  if (list->last != nullptr)
    list->last->next = chain;
  else
    list->first = chain;
  list->last = last;
}

void wndLetterListRemove(WndLetterList* list, WndLetter* node) {
  if (list == nullptr || node == nullptr) return;
  // An end of the list moves only if it points at this node.
  if (node->prev != nullptr)
    node->prev->next = node->next;
  else if (list->first == node)
    list->first = node->next;
  if (node->next != nullptr)
    node->next->prev = node->prev;
  else if (list->last == node)
    list->last = node->prev;
  wndLetterClearLinks(node);
}

WndLetter* wndLetterListTakeFirst(WndLetterList* list) {
  if (list == nullptr || list->first == nullptr) return nullptr;
  WndLetter* node = list->first;
  wndLetterListRemove(list, node);
  return node;
}

int32_t wndLetterListCount(const WndLetterList* list) {
  int32_t n = 0;
  if (list != nullptr)
    for (const WndLetter* l = list->first; l != nullptr; l = l->next) ++n;
  return n;
}

WndLetter* wndLetterListFirst(const WndLetterList* list) { return list != nullptr ? list->first : nullptr; }

WndLetter* wndLetterTake() {
  WndSystemWork* w = wndGetWork();
  if (w == nullptr) return nullptr;
  WndLetter* node = wndLetterListTakeFirst(&w->freeLetters);
  // Wipes the previous user's data along with the links.
  if (node != nullptr) *node = WndLetter();
  return node;
}

void wndReleaseLetters(WndObject* win) {
  WndSystemWork* w = wndGetWork();
  if (w == nullptr || win == nullptr) return;
  WndLetter* chain = win->text.letters.first;
  // The window lets go of the chain before the pool takes it, so no node is reachable from both.
  wndLetterListClear(&win->text.letters);
  wndLetterListAppend(&w->freeLetters, chain);
}

int32_t wndLetterFreeCount() {
  return wndGetWork() != nullptr ? wndLetterListCount(&wndGetWork()->freeLetters) : 0;
}
