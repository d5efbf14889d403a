#include "runtime/util/NodeList.h"

bool ListNode::Unlink() {
  if (owner == nullptr) return false;
  return owner->Remove(this);
}

void NodeList::Init() {
  head_ = nullptr;
  tail_ = nullptr;
  count_ = 0;
}

bool NodeList::PushBack(ListNode* node) {
  // The owner counts too: the only node of a list has neither neighbour, and appending it again
  // would link it to itself.
  if (node == nullptr || node->IsLinked()) return false;
  node->previous = tail_;
  node->next = nullptr;
  node->owner = this;
  if (tail_ != nullptr)
    tail_->next = node;
  else
    head_ = node;
  tail_ = node;
  ++count_;
  return true;
}

bool NodeList::Remove(ListNode* node) {
  if (node == nullptr || node->owner != this) return false;
  if (node->previous != nullptr)
    node->previous->next = node->next;
  else
    head_ = node->next;
  if (node->next != nullptr)
    node->next->previous = node->previous;
  else
    tail_ = node->previous;
  --count_;
  node->previous = nullptr;
  node->next = nullptr;
  node->owner = nullptr;
  return true;
}
