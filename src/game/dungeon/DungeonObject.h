#pragma once
// Dungeon objects: the usable places of a map that are not placements (save points, locations with
// an event, warps, exits), one task each under RD_ObjectCore, which creates them from the marker
// tables and keeps the locations in step with their events. An object runs a small effect script of
// its kind or shows a floating icon, fades in when created and out when used. The player's decide
// button uses the object the collision picked (the guided object); the queries below let the player,
// the guide message and the mode switch find objects and read their markers.

#include <cstdint>

#include "game/dungeon/DungeonMain.h"
#include "game/dungeon/DungeonMarkers.h"

// ---- Object core ----
PruvTask* rdObjectCoreCreate(PruvTask** slot, RdObjectCoreWork* work);
RdObjectCoreWork* rdObjectCoreGetWork();
// The settled script of kind 0..5, else null.
void* rdObjectCoreGetScript(uint32_t kind);
// Creates the objects of the locations that gained an event and uses those that lost theirs.
void rdObjectSyncLocations();
// Asks the rules again which event each location holds (an event that played may have taken its
// own away), then syncs the objects.
void rdObjectRefreshLocations();

// ---- Objects ----
// Null when all 101 slots are used.
RdObjectWork* rdObjectCreateSlot();
void rdObjectSetup(RdObjectWork* object, uint32_t kind, float x, float y, float z, MarkerRecord* marker, float size);
RdObjectWork* rdObjectGetWork(int32_t slot);
RdObjectWork* rdObjectGetActive(int32_t slot);
RdObjectWork* rdObjectFindByKind(uint32_t kind, int32_t n);
RdObjectWork* rdObjectFindByMarker(const MarkerRecord* marker);
void rdObjectUse(RdObjectWork* object);
void rdObjectSetAction(RdObjectWork* object, bool on);
bool rdObjectIsTouchTrigger(const RdObjectWork* object);
MarkerRecord* rdObjectGetMarker(const RdObjectWork* object);
bool rdObjectIsFlagOn(const MarkerRecord* marker);
const char* rdObjectTaskName(uint32_t kind);
// UI sprite of an icon kind (6..9).
int32_t rdObjectIconSprite(uint32_t kind);
float rdObjectGetVisibility(const RdObjectWork* object);
float rdObjectGetShadowAlpha(const RdObjectWork* object);
// Whether a sphere of radius 3 at the object lies outside the view (its works are then held).
bool rdObjectIsOffView(const RdObjectWork* object);
// One frame of an object's life (the task callback's step); exposed for tests.
void rdObjectStep(RdObjectWork* object);

// Warp effect: the kind-4 script's "mainWarpOut" / "mainWarpIn" at the player.
bool rdObjectStartWarpOut();
bool rdObjectStartWarpIn();
bool rdObjectWarpEffectBusy();

PruvTask* rdObjectShadowCreate(PruvTask** slot);

// ---- Marker queries (false, 0 or null for an invalid marker or one of another kind) ----
bool rdMarkerHasEvent(const MarkerRecord* m);
int32_t rdMarkerGetEvent(const MarkerRecord* m);
int32_t rdMarkerRefreshEvent(MarkerRecord* m);
// The same for a location marker held by its address (the request of a location event): only a
// record of the location table is re-read.
int32_t rdMarkerRefreshLocation(const MarkerRecord* m);
bool rdMarkerIsDungeonExit(const MarkerRecord* m);
bool rdMarkerIsBackExit(const MarkerRecord* m, int32_t arrivalEntrance);
uint32_t rdMarkerGetExitTarget(const MarkerRecord* m);
bool rdMarkerEnterExit(const MarkerRecord* m);
bool rdMarkerIsWarpActive(const MarkerRecord* m);
// The other end of a warp pair in its table.
MarkerRecord* rdMarkerGetWarpPartner(MarkerRecord* m);
bool rdMarkerIsWarpOpen(const MarkerRecord* m);
void rdMarkerSetWarpOpen(const MarkerRecord* m, bool on);
// A location whose event was asked for is held: the touch does not ask again until the leader has
// stepped off it, so an event that cannot play is refused once, not at every step. The hold lives on
// the marker of this visit's table; a marker outside it is ignored.
void rdMarkerHoldEvent(const MarkerRecord* m);
bool rdMarkerIsEventHeld(const MarkerRecord* m);
void rdMarkerReleaseEvent(const MarkerRecord* m);
// Takes up to n {item, count} pairs of the treasure record the marker names into out (2 x n) and
// invalidates the marker; the number of pairs taken.
int32_t rdMarkerTakeTreasure(MarkerRecord* m, int32_t* out, int32_t n);

// The kind an exit marker's object gets (6, 7 or 8), given the entrance the party arrived by.
uint32_t rdObjectExitKind(const MarkerRecord* exit, int32_t arrivalEntrance);
// The touch size of a warp object.
float rdObjectWarpSize(const MarkerRecord* warp);
// The dungeon string of an object kind's action prompt (0: icon only).
int32_t rdObjectPromptString(uint32_t kind);

// The collision's target pick over the live objects (indexed by slot), and its registration.
int32_t rdObjectTargetCandidates(RdTargetCandidate* out, int32_t capacity);
void rdObjectRegister();
