#pragma once
// Spring data of a model: chains of nodes marked as springs (hair, cloth, ornaments) become joint
// groups whose joints carry their spring parameters and links to their neighbours, paired chains are
// cross-linked, and nodes marked as collision bodies become collision records. Everything is packed
// into one self-contained block that the instance shares with its skinned geometry. Inside the block
// every reference is an offset from the block's start, so the block can be copied freely;
// relocation writes those offsets into the reference words. Nothing integrates the springs yet: the
// per-frame step only relocates the block.
//
// Block layout (all words in the machine's order):
//   +0 u32 16 (the record), +4 u32 112 (the groups), +8 u32 J = (groups + 7) x 16 (the joints),
//   +12 u32 C = J + joints x 320 (the collisions); +16 the 96-byte CE_PHYSICS record; +112 the
//   groups; +J the joints, group after group; +C the collisions. The size is rounded up to 1,024.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "graphics/math/VectorMath.h"
#include "model/file/Ism2Image.h"

struct ISM2RUNTIME;

constexpr uint32_t kCePhysicsMaxLinks = 8;

struct CePhysicsLink {
  uint32_t group;
  uint32_t joint;  // within the group
  float restLength;
  float stiffness;
};

struct CePhysicsJoint {
  uint32_t linkMode;  // 0 for a chain's first joint, 1 after
  uint32_t param115;
  float damping;  // (1 - item 117) x 0.998
  float param116;
  float linkStiffness;  // item 118
  uint32_t param119;
  int32_t matrixSlot;
  uint32_t node;  // the node's offset in the model image
  uint32_t linkCount;
  uint32_t param122;
  uint32_t groupFlag;  // item 114
  uint32_t keyA;       // item 123
  uint32_t keyB;       // item 124
  float crossStiffness;     // item 125
  float diagonalStiffness;  // item 126
  uint32_t reserved60[17];
  Vector3 position;  // +128: the node's model-space position in the base pose
  uint32_t reserved140[9];
  Vector3 offset;  // +176: position minus the previous joint's
  uint32_t reserved188;
  CePhysicsLink links[kCePhysicsMaxLinks];  // +192
};

struct CePhysicsGroup {
  uint32_t jointCount;
  uint32_t joints;  // offset of its first joint in the block
  uint32_t keyA;
  uint32_t keyB;
};

struct CePhysicsCollision {
  uint32_t kind;  // 1
  float radius;   // item 113
  int32_t firstSlot;
  int32_t secondSlot;
};

struct CE_PHYSICS {
  uint32_t words[12];
  uint32_t state;  // +48, cleared by the reset
  uint32_t jointCount;
  uint32_t m_Joints;  // offsets in the block
  uint32_t groupCount;
  uint32_t m_JointGroups;
  uint32_t collisionCount;
  uint32_t m_Collisions;
  uint32_t words76[2];
  float constants[3];  // 0.001, 115.0, 52.0
};

static_assert(std::is_trivial_v<CePhysicsJoint> && sizeof(CePhysicsJoint) == 320);
static_assert(offsetof(CePhysicsJoint, position) == 128 && offsetof(CePhysicsJoint, offset) == 176 &&
              offsetof(CePhysicsJoint, links) == 192);
static_assert(sizeof(CePhysicsGroup) == 16 && sizeof(CePhysicsCollision) == 16 && sizeof(CePhysicsLink) == 16);
static_assert(std::is_trivial_v<CE_PHYSICS> && sizeof(CE_PHYSICS) == 96 && offsetof(CE_PHYSICS, state) == 48 &&
              offsetof(CE_PHYSICS, constants) == 84);

struct CE_PHYSICS_BUFFER {
  uint32_t size;  // 0: no springs
  uint8_t* data;
};

// Builds the block from the model's spring items. False (the instance then fails) only when memory
// runs out; a model without springs gets an empty handle.
bool cePhysicsBuild(Ism2Image model, CE_PHYSICS_BUFFER* buffer);
void cePhysicsRelease(CE_PHYSICS_BUFFER* buffer);
// Writes the offsets into the record's reference words and returns the record, null for an empty
// handle.
CE_PHYSICS* cePhysicsRelocate(CE_PHYSICS_BUFFER* buffer);
// The block's groups, joints and collisions after relocation (null when out of range).
CePhysicsGroup* cePhysicsGroup(CE_PHYSICS_BUFFER* buffer, uint32_t group);
CePhysicsJoint* cePhysicsJoint(CE_PHYSICS_BUFFER* buffer, uint32_t group, uint32_t joint);
CePhysicsCollision* cePhysicsCollision(CE_PHYSICS_BUFFER* buffer, uint32_t collision);
float cePhysicsJointDistance(const CePhysicsJoint& a, const CePhysicsJoint& b);

// The per-frame step and the reset over every geometry that carries the block.
bool cePhysicsStep(ISM2RUNTIME* instance);
bool cePhysicsReset(ISM2RUNTIME* instance);
