#pragma once
// Dungeon event scenes: an event playing inside a running dungeon borrows the dungeon's units (party
// members, monsters, clones) as actors in 32 slots, and a script model (the curve model) carries the
// choreography as named nodes whose animated transforms are read back every frame: a position and a
// colour/motion curve per slot, the light, a scene switch, pad vibration and up to 98 effect markers.
// The block lives in the resource root; the scene's pause covers it with a blur, its skip with a
// cross-fade. The world it drives (units, actors, the curve model, the dungeon, effects) is reached
// through AdvDungeonPort so that tests can put a fake world in.

#include <cstdint>

#include "game/rpg/RpgActor.h"

struct IsmObject;
struct PruvTask;
struct RpgUnit;
struct Stcm2Vm;

constexpr int32_t kAdvDungeonEffects = 99;
constexpr int32_t kAdvDungeonSlots = 32;
constexpr int32_t kAdvDungeonEventMotionFirst = 184;  // event motion n (1..100) is 183 + n
constexpr int32_t kAdvDungeonEventMotionLast = 283;

// Scene states.
constexpr int32_t kAdvDngNone = 0;
constexpr int32_t kAdvDngPrepared = 1;
constexpr int32_t kAdvDngStarted = 2;
constexpr int32_t kAdvDngPlaying = 3;
constexpr int32_t kAdvDngRestoring = 4;

// Slot states and flags.
constexpr int32_t kAdvSlotFree = 0;
constexpr int32_t kAdvSlotLoading = 1;
constexpr int32_t kAdvSlotLoaded = 2;
constexpr int32_t kAdvSlotPlaying = 3;
constexpr uint32_t kAdvSlotSwitchRequested = 0x1;
constexpr uint32_t kAdvSlotSwitchLoading = 0x2;

struct AdvEventSlot {
  int32_t state;
  uint32_t flags;
  uint8_t switched;  // toggled by every switch between the normal and the transformed form
  int32_t kind;      // 0 free, 1 party member, 2 monster, 3 clone
  int32_t appear;    // shown by a start value at least this large
  int32_t key;
  RpgActor actor;
};

struct AdvDungeonEffects {
  int32_t number[kAdvDungeonEffects];
  float position[kAdvDungeonEffects][3];
  float rotation[kAdvDungeonEffects][3];
  float scale[kAdvDungeonEffects][3];
  float draw[kAdvDungeonEffects][4];
};

// The last vibration the scene asked for; it is played on the pads as it is recorded.
struct AdvVibrationRequest {
  int32_t mode;
  float strength;  // 0..1
  int32_t reserved[2];
  float duration;  // 0..900 frames
  int32_t reserved2;
};

struct AdvDungeonScene {
  int32_t state;
  uint8_t sceneSwitch;
  int32_t pauseDepth;
  PruvTask* pauseEffect;
  PruvTask* skipEffect;
  int32_t curveModel;  // script model slot, -1 none
  AdvEventSlot slots[kAdvDungeonSlots];
  AdvDungeonEffects effects;
  int32_t voiceSlot;   // -1 none
  int32_t startValue;  // 0 none
  float savedSpeed;
  float vibrationTrigger;
  AdvVibrationRequest vibration;
  int32_t vibrationCount;  // requests recorded since the scene began
};

// What the scene asks of the dungeon, the unit world and the effects. The default calls the real
// layers; a test copies it and replaces what it fakes.
struct AdvDungeonPort {
  bool (*dungeonOpen)();
  bool (*dungeonIdle)();
  bool (*setupPartDraw)();
  void (*setWorldVisible)(bool on);
  RpgUnit* (*getUnit)(int32_t kind, int32_t n);
  void (*releaseExtraUnits)();
  bool (*groundHeight)(float x, float z, float* height);
  // Units.
  void (*unitShow)(RpgUnit* unit);
  void (*unitHide)(RpgUnit* unit);
  void (*unitSetPosition)(RpgUnit* unit, float x, float y, float z);
  void (*unitSetRotation)(RpgUnit* unit, float x, float yaw, float z, float maxTurn);
  void (*unitSetScale)(RpgUnit* unit, float x, float y, float z);
  void (*unitSetColor)(RpgUnit* unit, float r, float g, float b, float a);
  bool (*unitPlayEventVoice)(RpgUnit* unit, int32_t voice);
  void (*unitStopVoice)(RpgUnit* unit);
  void (*unitPauseVoice)(RpgUnit* unit, bool on);
  bool (*unitFaceQuery)(RpgUnit* unit, int32_t pattern);
  void (*unitSetFaceChannels)(RpgUnit* unit, bool a, bool b);
  void (*unitSetFaceLevels)(RpgUnit* unit, float a, float b);
  bool (*unitHasRecord)(RpgUnit* unit);
  bool (*unitIsTransformed)(RpgUnit* unit);
  bool (*unitInFormation)(RpgUnit* unit);  // the character or its couple partner holds a slot
  bool (*unitLoadNormalModel)(RpgUnit* unit, int32_t loadFlags, int32_t priority);
  bool (*unitLoadAlternateModel)(RpgUnit* unit, int32_t priority);
  bool (*unitIsLoading)(RpgUnit* unit);
  // Actors.
  void (*actorInit)(RpgActor* actor);
  bool (*actorUpdate)(RpgActor* actor);
  void (*actorUpdateMotion)(RpgActor* actor, bool apply, bool blend);
  bool (*actorPlayMotion)(RpgActor* actor, int32_t motion);
  void (*actorReleaseMotion)(RpgActor* actor, int32_t motion);
  bool (*actorIsMotionRequested)(const RpgActor* actor, int32_t motion);
  bool (*actorIsAnyMotionRequested)(const RpgActor* actor);
  void (*actorSetPos)(RpgActor* actor, float x, float y, float z);
  void (*actorGetPos)(const RpgActor* actor, float* x, float* y, float* z);
  // The curve model: the script model's object, a node's animated translation, rotation and scale.
  IsmObject* (*curveObject)(int32_t slot);
  bool (*nodePose)(const IsmObject* object, const char* node, float t[3], float r[3], float s[3]);
  // Speed, script models, lights, the colour overlay, the battle's flag word.
  float (*speedFactor)();
  void (*setSpeed)(float factor);
  void (*scriptModelSpeed)(float factor);
  void (*scriptModelsPause)(bool on);
  void (*setLightDirection)(float x, float y, float z);
  void (*setAmbientColor)(float r, float g, float b, float intensity);
  void (*setLightColor)(float r, float g, float b, float intensity);
  void (*startColorOverlay)(float r, float g, float b);
  void (*endColorOverlay)();
  void (*setBattleFlag)(uint32_t bits);
  // Screen effects: the blur and the cross-fade made and started, a fade-out that ends the effect,
  // a kill, and whether the effect task still lives.
  PruvTask* (*createBlur)(int32_t priority);
  PruvTask* (*createCrossFade)(int32_t priority);
  void (*effectFadeOut)(PruvTask* effect);
  void (*effectKill)(PruvTask* effect);
  bool (*effectAlive)(PruvTask* effect);
  void (*releaseWeaponTrails)();
  // Runs the pads' motors; how many pads took it.
  int32_t (*padRumble)(float strength, uint32_t milliseconds);
};

const AdvDungeonPort& advDungeonPort();
const AdvDungeonPort& advDungeonDefaultPort();
// Copies a port in; null puts the default back.
void advDungeonSetPort(const AdvDungeonPort* port);
// Lets the weapon ribbons sample the scene's actors while a scene plays.
void advDungeonRegisterWeaponWorld();

// Null unless the resource root exists.
AdvDungeonScene* advDungeonGetWork();
// Prepares the block (state 1); false without the resource root.
bool advDungeonInit();
// Ends a scene that ran: voice, slots, extra units, the world hidden, effects, speeds; state 0.
bool advDungeonShutdown();
// One frame of the scene (the event part's input step runs it in a dungeon part).
void advDungeonUpdate();
// Pauses nest; the first covers the scene with a blur and freezes it, the last resume lifts it.
void advDungeonPause();
void advDungeonResume();
// The rest of the event plays under a cross-fade, most commands doing nothing.
void advDungeonBeginSkip();
bool advDungeonIsSkipping();
// The jitter blur the scene's pause, the dungeon's mode switch and the battle use.
PruvTask* advCreateBlurEffect(int32_t priority);

// Slots.
bool advDungeonBindChara(int32_t slot, int32_t kind, int32_t a, int32_t b, int32_t appear, int32_t key);
void advDungeonReleaseChara(int32_t slot);
AdvEventSlot* advDungeonGetChara(int32_t slot);
bool advDungeonFindByKey(int32_t key, int32_t* slot);
void advDungeonRequestSwitch(int32_t slot);

// The scene voice, played by a slot's unit.
bool advDungeonPlayVoice(int32_t key, int32_t voice);
bool advDungeonIsVoiceSet();
void advDungeonStopVoice();

// The dungeon-scene commands 2001..2056.
void advDungeonRegister(Stcm2Vm* vm);
