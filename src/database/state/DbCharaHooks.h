#pragma once
// What the character record asks of the game-state parts built beside it (party, progress, skill
// sets) and of the window framework above (face pictures). Each owner fills its members at start-up;
// a member left empty answers "none": no roster member, no skill set, no class record, no plan done,
// Bond 0, no texture. Setting the record replaces it whole; read it, change your members, set it.

#include <cstdint>

#include "database/tables/DbRecords.h"

struct TextureRecord;

// A face picture of face id `face`: texture and rectangle, null for none.
using DbFaceTextureFn = TextureRecord* (*)(int32_t face, float* x, float* y, float* w, float* h);

struct DbCharaHooks {
  // Party: the present roster record of a character id, the SkillSet block (340 bytes) of a player
  // id, Bond of two ids, the id standing in formation slot 0..3 and the chosen stFormation record.
  stChara* (*searchPartyMember)(int32_t id) = nullptr;
  uint8_t* (*skillSet)(int32_t charaId) = nullptr;
  int32_t (*bond)(int32_t a, int32_t b) = nullptr;
  int32_t (*formationMember)(int32_t slot) = nullptr;
  const stFormation* (*currentFormation)() = nullptr;
  // Progress: a created ClassRecord (892 bytes) or null, the class level, whether a plan is carried
  // out, and how many boss power-up records are reached.
  const uint8_t* (*classRecord)(int32_t classId) = nullptr;
  int32_t (*classLevel)(int32_t classId) = nullptr;
  bool (*planDone)(int32_t planId) = nullptr;
  int32_t (*bossPowerUpCount)() = nullptr;
  // Skills: rebuilds the record's skill set and bonus parameters (skill set null for monsters).
  void (*applySkillSet)(stChara* chara, uint8_t* skillSet) = nullptr;
  // Faces: 48 x 48 icons, their second set, the menu busts and the battle busts (plain, transformed).
  DbFaceTextureFn faceIcon = nullptr;
  DbFaceTextureFn faceIconAlt = nullptr;
  DbFaceTextureFn bust = nullptr;
  DbFaceTextureFn bustAlt = nullptr;
  DbFaceTextureFn bust2 = nullptr;
  DbFaceTextureFn bust2Alt = nullptr;
};

void dbSetCharaHooks(const DbCharaHooks& hooks);
const DbCharaHooks& dbCharaHooks();
