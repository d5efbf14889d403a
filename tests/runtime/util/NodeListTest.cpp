/*
 * Checks a doubly linked list whose nodes are embedded in the caller's records, so the list links
 * records without owning them. Each node remembers its list in owner, and that field decides
 * whether it may be added or removed. ids() reads a list in both directions after each change.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "runtime/util/NodeList.h"

namespace {

struct Record {
  int id;
  ListNode node;
};

// Steps back from the embedded node to the record around it, so it works only for nodes that sit
// in a Record.
Record* recordOf(ListNode* n) {
  return reinterpret_cast<Record*>(reinterpret_cast<char*>(n) - offsetof(Record, node));
}

std::vector<int> ids(const NodeList& list) {
  std::vector<int> out;
  for (ListNode* n = list.GetHead(); n; n = n->next) out.push_back(recordOf(n)->id);
  std::vector<int> backwards;
  // Inserts at the front, so the walk from the tail ends up in forward order and must equal the
  // first walk.
  for (ListNode* n = list.GetTail(); n; n = n->previous) backwards.insert(backwards.begin(), recordOf(n)->id);
  EXPECT_EQ(out, backwards) << "forward and backward links disagree";
  EXPECT_EQ(out.size(), list.GetCount());
  return out;
}

bool unlinked(const ListNode& n) { return !n.previous && !n.next && !n.owner; }

TEST(NodeListTest, PushAndRemoveKeepBothDirections) {
  NodeList list;
  list.Init();
  Record r[4] = {{1, {}}, {2, {}}, {3, {}}, {4, {}}};
  for (Record& x : r) ASSERT_TRUE(list.PushBack(&x.node));
  EXPECT_EQ(ids(list), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(r[0].node.owner, &list);

  // Middle, head, tail and last node are removed in turn, since each needs different links and
  // list ends mended.
  EXPECT_TRUE(r[1].node.Unlink());  // middle
  EXPECT_TRUE(unlinked(r[1].node));
  EXPECT_EQ(ids(list), (std::vector<int>{1, 3, 4}));
  EXPECT_TRUE(list.Remove(&r[0].node));  // head
  EXPECT_TRUE(r[3].node.Unlink());       // tail
  EXPECT_EQ(ids(list), (std::vector<int>{3}));
  EXPECT_TRUE(list.Remove(&r[2].node));  // last one
  EXPECT_EQ(list.GetHead(), nullptr);
  EXPECT_EQ(list.GetTail(), nullptr);
  EXPECT_EQ(list.GetCount(), 0u);

  ASSERT_TRUE(list.PushBack(&r[1].node));  // an unlinked node can go in again
  EXPECT_EQ(ids(list), (std::vector<int>{2}));
}

TEST(NodeListTest, LinkedNodesAreRefusedAndNothingChanges) {
  NodeList a, b;
  a.Init();
  b.Init();
  Record only{1, {}}, x{2, {}}, y{3, {}};
  ASSERT_TRUE(a.PushBack(&only.node));
  // The only node of a list has no neighbours but is still linked.
  EXPECT_FALSE(a.PushBack(&only.node));
  EXPECT_FALSE(b.PushBack(&only.node));
  EXPECT_EQ(ids(a), (std::vector<int>{1}));
  EXPECT_EQ(b.GetCount(), 0u);

  ASSERT_TRUE(a.PushBack(&x.node));
  ASSERT_TRUE(a.PushBack(&y.node));
  EXPECT_FALSE(a.PushBack(&x.node));
  EXPECT_FALSE(b.PushBack(&y.node));
  EXPECT_FALSE(a.PushBack(nullptr));
  // x is linked, but in a. Unlinking it through b would spoil the counts of both lists.
  EXPECT_FALSE(b.Remove(&x.node)) << "not b's node";
  EXPECT_FALSE(a.Remove(nullptr));
  EXPECT_EQ(ids(a), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(b.GetCount(), 0u);

  Record loose{9, {}};
  EXPECT_FALSE(loose.node.Unlink());
  EXPECT_FALSE(a.Remove(&loose.node));
  EXPECT_TRUE(unlinked(loose.node));
  EXPECT_EQ(a.GetCount(), 3u);
}

}  // namespace
