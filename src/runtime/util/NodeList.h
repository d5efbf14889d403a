#pragma once
// Doubly linked intrusive list: a ListNode is embedded in the record it links, and knows its list.
// A node is unlinked when previous, next and owner are all null. No lock.

#include <cstdint>

class NodeList;

struct ListNode {
  ListNode* previous = nullptr;
  ListNode* next = nullptr;
  NodeList* owner = nullptr;

  bool IsLinked() const { return owner != nullptr || previous != nullptr || next != nullptr; }
  // false when the node is in no list.
  bool Unlink();
};

class NodeList {
 public:
  void Init();
  ListNode* GetHead() const { return head_; }
  ListNode* GetTail() const { return tail_; }
  uint32_t GetCount() const { return count_; }

  // false for null or for a node that is already in a list (this one or another).
  bool PushBack(ListNode* node);
  // false for null or for a node that is not in this list.
  bool Remove(ListNode* node);

 private:
  ListNode* head_ = nullptr;
  ListNode* tail_ = nullptr;
  uint32_t count_ = 0;
};
