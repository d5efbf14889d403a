/*
 * Turns the spring items on a model's nodes into one block of joint chains, links and collisions,
 * and hands out pointers into that block. The build reads the items, walks first-child chains into
 * groups, links neighbours inside a chain and then between chains whose keys match, and finally
 * packs its scratch arrays into a single allocation. References inside the block are byte offsets
 * from its start, not pointers. The accessors, the step and the reset all pass through the
 * relocation call, which checks the layout and rewrites those offsets before anything is read.
 */
#include "model/runtime/CePhysics.h"

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/Log.h"
#include "model/file/Ism2Access.h"
#include "model/runtime/Ism2RtGeometry.h"
#include "model/runtime/Ism2RtMemory.h"
#include "model/runtime/Ism2Runtime.h"

namespace {

// Block layout: four head words (offsets of record, groups, joints, collisions), the record at 16,
// then 16-byte groups from 112. The record has to fit the 96 bytes between, or the groups would
// overwrite its end.
constexpr uint32_t kRecordAt = 16;
constexpr uint32_t kGroupsAt = 112;
constexpr uint32_t kBlockUnit = 1024;

// Reinterprets the bits rather than converting the number: 0x3F800000 gives 1.0.
float asFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// The first values of a node's spring items (112 to 126); a later item of a kind wins.
struct Springs {
  bool present[15] = {};
  uint32_t value[15] = {};

  // The kind is not range-checked here; callers must pass 112 to 126, which map to indices 0 to
  // 14.
  bool has(uint32_t kind) const { return present[kind - kIsm2ItemSpringFirst]; }
  uint32_t word(uint32_t kind, uint32_t fallback = 0) const { return has(kind) ? value[kind - kIsm2ItemSpringFirst] : fallback; }
  float number(uint32_t kind, float fallback) const { return has(kind) ? asFloat(value[kind - kIsm2ItemSpringFirst]) : fallback; }
  // An absent item and an item holding zero both read as off.
  bool on(uint32_t kind) const { return word(kind) != 0; }
};

// False for a node without a transform list.
bool readSprings(Ism2Block node, Springs* out) {
  // A node whose transform lists hold no spring items still returns true, with every spring value
  // absent.
  bool anyList = false;
  for (uint32_t i = 0, n = ism2BlockGetCount(node); i < n; ++i) {
    const Ism2Block list = ism2BlockFollow(node, 64 + 4 * i);
    if (list.kind() != kIsm2KindTransformList) continue;
    anyList = true;
    for (uint32_t k = 0, items = ism2BlockGetCount(list); k < items; ++k) {
      const Ism2Block item = ism2BlockFollow(list, 12 + 4 * k);
      const uint32_t kind = item.kind();
      if (kind < kIsm2ItemSpringFirst || kind > kIsm2ItemSpringLast) continue;
      // An item without values keeps the default.
      if (item.u32(12) == 0 || !item.has(16, 4)) continue;
      out->present[kind - kIsm2ItemSpringFirst] = true;
      out->value[kind - kIsm2ItemSpringFirst] = item.u32(16);
    }
  }
  return anyList;
}

Vector3 sub(const Vector3& a, const Vector3& b) { return Vector3{a.x - b.x, a.y - b.y, a.z - b.z}; }

// The node's position in model space in the pose the file stores.
Vector3 basePosition(Ism2Block node, uint32_t depthLimit) {
  // Walks up the parents, multiplying row-vector matrices, so the translation ends up in row 3. A
  // node at (0,1,0) under a parent translated by (2,0,0) and not rotated gives (2,1,0). The depth
  // limit ends a parent chain that loops.
  Matrix44 m;
  mtxIdentity(&m);
  ism2NodeGetLocalMatrix(node, &m);
  Ism2Block parent = ism2NodeGetParent(node);
  for (uint32_t depth = 0; parent && depth < depthLimit; ++depth) {
    Matrix44 local, product;
    mtxIdentity(&local);
    ism2NodeGetLocalMatrix(parent, &local);
    local.Multiply(&product, m);  // m first, then the parent's
    m = product;
    parent = ism2NodeGetParent(parent);
  }
  return Vector3{m.m[3][0], m.m[3][1], m.m[3][2]};
}

// Scratch arrays of one build. There is no destructor, so every exit after the allocation has to
// call release().
struct Work {
  CE_PHYSICS record{};
  CePhysicsJoint* joints = nullptr;
  CePhysicsGroup* groups = nullptr;
  CePhysicsCollision* collisions = nullptr;
  std::vector<uint32_t> groupFirst;  // index of each group's first joint in `joints`
  uint32_t capacity = 0;
  bool linkOverflowLogged = false;

  void release() {
    ism2RtFree(joints);
    ism2RtFree(groups);
    ism2RtFree(collisions);
    joints = nullptr;
    groups = nullptr;
    collisions = nullptr;
  }
  // Groups lie back to back in `joints`: with groupFirst[2] = 5, joint 3 of group 2 is joints[8].
  // Neither index is checked.
  CePhysicsJoint& joint(uint32_t group, uint32_t k) { return joints[groupFirst[group] + k]; }

  // Adds one direction only; callers add the reverse link themselves. A repeated target keeps its
  // first rest length and stiffness, and is tested before the limit so that a repeat on a full
  // joint is not logged as an overflow.
  void addLink(CePhysicsJoint& j, uint32_t group, uint32_t k, float rest, float stiffness) {
    for (uint32_t i = 0; i < j.linkCount; ++i)
      if (j.links[i].group == group && j.links[i].joint == k) return;
    if (j.linkCount >= kCePhysicsMaxLinks) {
      if (!linkOverflowLogged) QV_LOG_DEBUG("ism2: a spring joint has more than %u links; the rest are dropped", kCePhysicsMaxLinks);
      linkOverflowLogged = true;
      return;
    }
    j.links[j.linkCount++] = CePhysicsLink{group, k, rest, stiffness};
  }
};

void readJoint(Ism2Block node, const Springs& s, CePhysicsJoint* j) {
  j->param115 = s.word(115);
  // Without item 117 the factor is 0.998; a value of 0.5 gives 0.499 and 1 gives 0.
  j->damping = (1.0f - s.number(117, 0.0f)) * 0.998f;
  j->param116 = s.number(116, 1.0f);
  j->linkStiffness = s.number(118, 1.0f);
  j->param119 = s.word(119);
  j->matrixSlot = node.i32(44);
  j->node = node.offset;
  j->param122 = s.word(122);
  // The same item that starts a chain. On a later joint of a chain, zero means that it takes its
  // parameters from the root.
  j->groupFlag = s.word(114);
  j->keyA = s.word(123);
  j->keyB = s.word(124);
  j->crossStiffness = s.number(125, 1.0f);
  j->diagonalStiffness = s.number(126, 1.0f);
}

// Copies the tuning values and keys only; the joint keeps its own node, matrix slot, position,
// flag and links.
void inheritFromRoot(const CePhysicsJoint& root, CePhysicsJoint* j) {
  j->param115 = root.param115;
  j->damping = root.damping;
  j->param116 = root.param116;
  j->linkStiffness = root.linkStiffness;
  j->param119 = root.param119;
  j->param122 = root.param122;
  j->keyA = root.keyA;
  j->keyB = root.keyB;
  j->crossStiffness = root.crossStiffness;
  j->diagonalStiffness = root.diagonalStiffness;
}

// Expects the whole chain to be read and positioned, since each joint also links forward to the
// next. Three joints get the links 0-1, 1-0, 1-2 and 2-1.
void linkChain(Work& w, uint32_t g) {
  const uint32_t n = w.groups[g].jointCount;
  CePhysicsJoint& root = w.joint(g, 0);
  w.groups[g].keyA = root.keyA;
  w.groups[g].keyB = root.keyB;
  for (uint32_t k = 0; k < n; ++k) {
    CePhysicsJoint& j = w.joint(g, k);
    if (k > 0) {
      const CePhysicsJoint& previous = w.joint(g, k - 1);
      j.offset = sub(j.position, previous.position);
      j.linkMode = 1;
      // Has to come before the links are added: addLink copies the stiffness, so a later change to
      // the joint would not reach them.
      if (j.groupFlag == 0) inheritFromRoot(root, &j);
      w.addLink(j, g, k - 1, cePhysicsJointDistance(j, previous), j.linkStiffness);
    }
    if (k + 1 < n) w.addLink(j, g, k + 1, cePhysicsJointDistance(j, w.joint(g, k + 1)), j.linkStiffness);
  }
}

// Both groups must have the same joint count, because one index runs over both. Two chains of two
// joints get eight links: 0-0 and 1-1 straight, 0-1 and 1-0 diagonal, each in both directions.
// Each direction takes its stiffness from the joint it starts at. If two groups' keys name each
// other, the second call finds these links present and adds nothing.
void crossLink(Work& w, uint32_t i, uint32_t j) {
  const uint32_t n = w.groups[i].jointCount;
  auto link = [&](uint32_t fromGroup, uint32_t fromJoint, uint32_t toGroup, uint32_t toJoint, bool diagonal) {
    CePhysicsJoint& a = w.joint(fromGroup, fromJoint);
    const CePhysicsJoint& b = w.joint(toGroup, toJoint);
    w.addLink(a, toGroup, toJoint, cePhysicsJointDistance(a, b), diagonal ? a.diagonalStiffness : a.crossStiffness);
  };
  for (uint32_t k = 0; k < n; ++k) {
    if (k > 0) {
      link(i, k, j, k - 1, true);
      link(j, k - 1, i, k, true);
      link(i, k - 1, j, k, true);
      link(j, k, i, k - 1, true);
    }
    link(i, k, j, k, false);
    link(j, k, i, k, false);
  }
}

bool pack(Work& w, CE_PHYSICS_BUFFER* buffer) {
  const CE_PHYSICS& r = w.record;
  // The 7 stands for the 112 bytes before the groups. Two groups, five joints of 320 bytes and one
  // collision put the joints at 144, the collisions at 1744 and the end at 1760, which rounds up
  // to 2048.
  const uint64_t jointsAt = (static_cast<uint64_t>(r.groupCount) + 7) * 16;
  const uint64_t collisionsAt = jointsAt + static_cast<uint64_t>(r.jointCount) * sizeof(CePhysicsJoint);
  const uint64_t end = collisionsAt + static_cast<uint64_t>(r.collisionCount) * sizeof(CePhysicsCollision);
  const uint64_t size = (end + kBlockUnit - 1) / kBlockUnit * kBlockUnit;
  // Sizes are summed in 64 bits so that a block too large for the 32-bit offsets is refused
  // instead of wrapping.
  if (size > UINT32_MAX) return false;
  uint8_t* data = static_cast<uint8_t*>(ism2RtAllocAligned(16, size, "CE_PHYSICS_BUFFER::data_buffer"));
  if (data == nullptr) return false;
  // Clears the gaps and the rounded-up tail too, which no later copy writes.
  std::memset(data, 0, size);
  const uint32_t head[4] = {kRecordAt, kGroupsAt, static_cast<uint32_t>(jointsAt), static_cast<uint32_t>(collisionsAt)};
  std::memcpy(data, head, sizeof head);
  CE_PHYSICS copy = r;
  copy.m_Joints = head[2];
  copy.m_JointGroups = head[1];
  copy.m_Collisions = head[3];
  std::memcpy(data + kRecordAt, &copy, sizeof copy);
  // Joints were appended group by group, so a running offset matches their order in the scratch
  // array.
  uint64_t jointAt = jointsAt;
  for (uint32_t g = 0; g < r.groupCount; ++g) {
    CePhysicsGroup group = w.groups[g];
    group.joints = static_cast<uint32_t>(jointAt);
    std::memcpy(data + kGroupsAt + 16ull * g, &group, sizeof group);
    std::memcpy(data + jointAt, &w.joint(g, 0), sizeof(CePhysicsJoint) * group.jointCount);
    jointAt += sizeof(CePhysicsJoint) * static_cast<uint64_t>(group.jointCount);
  }
  if (r.collisionCount > 0)
    std::memcpy(data + collisionsAt, w.collisions, sizeof(CePhysicsCollision) * r.collisionCount);
  // The buffer is filled in only on success; after a failure it stays empty.
  buffer->size = static_cast<uint32_t>(size);
  buffer->data = data;
  return true;
}

}  // namespace

float cePhysicsJointDistance(const CePhysicsJoint& a, const CePhysicsJoint& b) {
  const Vector3 d = sub(a.position, b.position);
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// Overwrites the buffer without freeing what it held, so a used one must be released first. A
// model without nodes, chains or collisions succeeds with an empty buffer; false means a null
// buffer, a failed allocation or an oversized block.
bool cePhysicsBuild(Ism2Image model, CE_PHYSICS_BUFFER* buffer) {
  if (buffer == nullptr) return false;
  *buffer = CE_PHYSICS_BUFFER{};
  Work w;
  w.record.constants[0] = 0.001f;
  w.record.constants[1] = 115.0f;
  w.record.constants[2] = 52.0f;
  const Ism2Block list = ism2FileFindSection(model, kIsm2SectionNodes);
  const uint32_t n = ism2FileGetNodeCount(model);
  if (n == 0) return true;
  // One entry per node is enough for groups and collisions, as each node starts at most one chain
  // and adds at most one collision. Joints are checked against this limit as chains grow.
  w.capacity = n;
  w.joints = ism2RtNewArray<CePhysicsJoint>(n, "CE_PHYSICS::m_Joints", 16);
  w.groups = ism2RtNewArray<CePhysicsGroup>(n, "CE_PHYSICS::m_JointGroups", 16);
  w.collisions = ism2RtNewArray<CePhysicsCollision>(n, "CE_PHYSICS::m_Collisions", 16);
  if (w.joints == nullptr || w.groups == nullptr || w.collisions == nullptr) {
    w.release();
    return false;
  }

  // Each node's list position, its parent's and its first child's (in list order), found once.
  std::vector<Ism2Block> nodes(n);
  // Keyed by block offset, which is how a parent reference is matched to a list position. A
  // repeated offset keeps its first position.
  std::unordered_map<uint32_t, uint32_t> indexOf;
  for (uint32_t i = 0; i < n; ++i) {
    nodes[i] = ism2NodeListGetNode(list, i);
    if (nodes[i].kind() == kIsm2KindNode || nodes[i].kind() == kIsm2KindNodeAlt) indexOf.emplace(nodes[i].offset, i);
  }
  constexpr uint32_t kNone = UINT32_MAX;
  std::vector<uint32_t> parentOf(n, kNone), firstChild(n, kNone);
  for (uint32_t i = 0; i < n; ++i) {
    const Ism2Block parent = ism2NodeGetParent(nodes[i]);
    const auto it = parent ? indexOf.find(parent.offset) : indexOf.end();
    if (it == indexOf.end()) continue;
    parentOf[i] = it->second;
    if (firstChild[it->second] == kNone) firstChild[it->second] = i;
  }
  std::vector<Springs> springs(n);
  std::vector<uint8_t> hasList(n), isJoint(n);
  // All nodes are read before the main loop, which looks at parents and children on either side of
  // the current position.
  for (uint32_t i = 0; i < n; ++i) hasList[i] = readSprings(nodes[i], &springs[i]) ? 1 : 0;

  CE_PHYSICS& r = w.record;
  for (uint32_t i = 0; i < n; ++i) {
    if (!hasList[i]) continue;
    const Springs& s = springs[i];
    // A flagged node that an earlier chain already took starts no chain here; its flag then only
    // keeps its own parameters from being replaced by the root's.
    if (s.on(114) && !isJoint[i]) {
      const uint32_t g = r.groupCount++;
      w.groupFirst.push_back(r.jointCount);
      // The chain follows each joint's first child; it can never hold more joints than there are
      // nodes, which also ends a chain that loops back on itself.
      for (uint32_t cur = i; cur != kNone; cur = firstChild[cur]) {
        if (r.jointCount >= w.capacity) {
          QV_LOG_WARN("ism2: spring chains reach more joints than the model has nodes; chain %u is cut", g);
          break;
        }
        CePhysicsJoint& j = w.joints[r.jointCount++];
        // A chain node without spring items gets the defaults and a zero flag, so linkChain gives
        // it the root's values.
        readJoint(nodes[cur], springs[cur], &j);
        j.position = basePosition(nodes[cur], n);
        isJoint[cur] = 1;
        ++w.groups[g].jointCount;
      }
      linkChain(w, g);
    }
    if (s.on(112)) {
      // Starts as a collision of the node with itself, both slots being its own. If the parent
      // also has item 112, the first slot becomes the parent's. For A over B over C, all with the
      // item, A adds nothing, B adds (A, B) and C adds (B, C).
      CePhysicsCollision c{1, s.number(113, 0.0f), nodes[i].i32(44), nodes[i].i32(44)};
      const uint32_t parent = parentOf[i];
      bool add = true;
      if (parent != kNone && springs[parent].on(112)) {
        c.firstSlot = nodes[parent].i32(44);
      } else {
        for (uint32_t k = 0; k < n && add; ++k)
          if (parentOf[k] == i && springs[k].on(112)) add = false;  // that child's collision covers the pair
      }
      if (add) w.collisions[r.collisionCount++] = c;
    }
  }

  bool ok = true;
  if (r.groupCount > 0 || r.collisionCount > 0) {
    // Runs after all chains exist, since a partner may come later in the list. A zero key asks for
    // no partner. Only the first other group whose keyA matches is considered: if its joint count
    // differs, no further group is tried.
    for (uint32_t i = 0; i < r.groupCount; ++i) {
      const uint32_t key = w.groups[i].keyB;
      if (key == 0) continue;
      for (uint32_t j = 0; j < r.groupCount; ++j) {
        if (j == i || w.groups[j].keyA != key) continue;
        if (w.groups[i].jointCount == w.groups[j].jointCount) crossLink(w, i, j);
        break;
      }
    }
    ok = pack(w, buffer);
  }
  w.release();
  return ok;
}

// Frees the block but not the buffer object, and clears it so that later accessor calls return
// null.
void cePhysicsRelease(CE_PHYSICS_BUFFER* buffer) {
  if (buffer == nullptr) return;
  ism2RtFree(buffer->data);
  *buffer = CE_PHYSICS_BUFFER{};
}

namespace {

uint32_t headWord(const CE_PHYSICS_BUFFER* b, uint32_t i) {
  uint32_t v;
  std::memcpy(&v, b->data + 4 * i, 4);
  return v;
}

// True when the block's counts fit inside it.
bool wellFormed(const CE_PHYSICS_BUFFER* b) {
  // The size test comes first because the head words and the record's counts are read from the
  // block below.
  if (b == nullptr || b->data == nullptr || b->size < kGroupsAt) return false;
  const CE_PHYSICS* r = reinterpret_cast<const CE_PHYSICS*>(b->data + kRecordAt);
  const uint64_t joints = headWord(b, 2), collisions = headWord(b, 3);
  // The regions must follow in order: two groups need the joints to start at 144 or later. The
  // 64-bit products keep huge counts from wrapping into a passing result.
  return kGroupsAt + 16ull * r->groupCount <= joints && joints + 320ull * r->jointCount <= collisions &&
         collisions + 16ull * r->collisionCount <= b->size;
}

}  // namespace

// Can be repeated at will, as everything is derived again from the head words. Returns null for an
// empty or malformed block.
CE_PHYSICS* cePhysicsRelocate(CE_PHYSICS_BUFFER* b) {
  if (b == nullptr || b->size == 0 || !wellFormed(b)) return nullptr;
  CE_PHYSICS* r = reinterpret_cast<CE_PHYSICS*>(b->data + headWord(b, 0));
  r->m_JointGroups = headWord(b, 1);
  r->m_Joints = headWord(b, 2);
  r->m_Collisions = headWord(b, 3);
  uint64_t at = r->m_Joints;
  uint64_t total = 0;
  for (uint32_t g = 0; g < r->groupCount; ++g) {
    CePhysicsGroup* group = reinterpret_cast<CePhysicsGroup*>(b->data + r->m_JointGroups + 16ull * g);
    // Trims groups so that together they never exceed the record's joint count: with five joints,
    // groups claiming 3 and 4 become 3 and 2, and any after them become 0.
    if (total + group->jointCount > r->jointCount) group->jointCount = static_cast<uint32_t>(r->jointCount - total);
    group->joints = static_cast<uint32_t>(at);
    at += 320ull * group->jointCount;
    total += group->jointCount;
  }
  return r;
}

// Relocates the whole block on each call, so the cost grows with the number of groups. The pointer
// is into the block and ends with its release.
CePhysicsGroup* cePhysicsGroup(CE_PHYSICS_BUFFER* b, uint32_t group) {
  CE_PHYSICS* r = cePhysicsRelocate(b);
  if (r == nullptr || group >= r->groupCount) return nullptr;
  return reinterpret_cast<CePhysicsGroup*>(b->data + r->m_JointGroups + 16ull * group);
}

CePhysicsJoint* cePhysicsJoint(CE_PHYSICS_BUFFER* b, uint32_t group, uint32_t joint) {
  CePhysicsGroup* g = cePhysicsGroup(b, group);
  // The count was trimmed by the relocation just made, so an index below it stays within the
  // block's joints.
  if (g == nullptr || joint >= g->jointCount) return nullptr;
  return reinterpret_cast<CePhysicsJoint*>(b->data + g->joints + 320ull * joint);
}

CePhysicsCollision* cePhysicsCollision(CE_PHYSICS_BUFFER* b, uint32_t collision) {
  CE_PHYSICS* r = cePhysicsRelocate(b);
  if (r == nullptr || collision >= r->collisionCount) return nullptr;
  return reinterpret_cast<CePhysicsCollision*>(b->data + r->m_Collisions + 16ull * collision);
}

namespace {

// Skips geometries without physics. The instance must not be null; both callers test it first.
template <typename Fn>
void forEachBuffer(ISM2RUNTIME* instance, Fn&& fn) {
  for (uint32_t i = 0, n = ism2RtGetGeometryCount(instance); i < n; ++i) {
    CE_PHYSICS_BUFFER* b = instance->geometries->ptGeometry_[i].physics;
    if (b != nullptr) fn(b);
  }
}

}  // namespace

// Refreshes offsets and trimmed counts only; joint positions stay as they are. True for any
// non-null instance, even one without physics.
bool cePhysicsStep(ISM2RUNTIME* instance) {
  if (instance == nullptr) return false;
  forEachBuffer(instance, [](CE_PHYSICS_BUFFER* b) { cePhysicsRelocate(b); });
  return true;
}

bool cePhysicsReset(ISM2RUNTIME* instance) {
  if (instance == nullptr) return false;
  forEachBuffer(instance, [](CE_PHYSICS_BUFFER* b) {
    // A block that fails the layout check is passed over and does not change the result.
    if (CE_PHYSICS* r = cePhysicsRelocate(b)) r->state = 0;
  });
  return true;
}
