#pragma once
// The player's system settings: the last 28 bytes of the save image, so they travel with every save.
// Every setter clamps to its range and returns true; dbApplySettings pushes the sound and screen
// settings to the sound manager and the graphics layer.

#include <cstdint>

bool dbResetSettings();
bool dbApplySettings();

int32_t dbGetConfigOutputMode();
bool dbSetConfigOutputMode(int32_t v);
int32_t dbGetConfigBgmVolume();
bool dbSetConfigBgmVolume(int32_t v);
int32_t dbGetConfigSeVolume();
bool dbSetConfigSeVolume(int32_t v);
int32_t dbGetConfigVoiceVolume();
bool dbSetConfigVoiceVolume(int32_t v);
int32_t dbGetConfigMovieVolume();
bool dbSetConfigMovieVolume(int32_t v);
int32_t dbGetConfigVoiceLanguage();
bool dbSetConfigVoiceLanguage(int32_t v);
int32_t dbGetConfigAdjustA();
bool dbSetConfigAdjustA(int32_t v);
int32_t dbGetConfigAdjustB();
bool dbSetConfigAdjustB(int32_t v);
int32_t dbGetConfigScreenAdjust1();
bool dbSetConfigScreenAdjust1(int32_t v);
int32_t dbGetConfigScreenAdjust2();
bool dbSetConfigScreenAdjust2(int32_t v);
int32_t dbGetConfigColour0();
bool dbSetConfigColour0(int32_t v);
int32_t dbGetConfigColour1();
bool dbSetConfigColour1(int32_t v);
int32_t dbGetConfigColour2();
bool dbSetConfigColour2(int32_t v);
int32_t dbGetConfigBattleValue();
bool dbSetConfigBattleValue(int32_t v);
int32_t dbGetConfigCameraSpeed();
bool dbSetConfigCameraSpeed(int32_t v);
int32_t dbGetConfigSpareValue();
bool dbSetConfigSpareValue(int32_t v);
// The dungeon camera's zoom percent (0..100) lives in the spare value beside the camera speed.
int32_t dbGetDungeonCameraZoom();
bool dbSetDungeonCameraZoom(int32_t percent);
int32_t dbGetConfigTextSpeed();
bool dbSetConfigTextSpeed(int32_t v);
int32_t dbGetConfigAutoWait();
bool dbSetConfigAutoWait(int32_t v);
int32_t dbGetConfigScaleValue();
bool dbSetConfigScaleValue(int32_t v);
float dbGetConfigScale();  // 0.5 + value x 0.005
int32_t dbGetConfigBattleCamera();
bool dbSetConfigBattleCamera(int32_t v);
bool dbGetConfigAlwaysFalse();

// Option flag bits: getters return 0 or 1, setters take a set flag.
int32_t dbGetConfigFlag0();
bool dbSetConfigFlag0(int32_t set);
int32_t dbGetConfigCameraInvertX();
bool dbSetConfigCameraInvertX(int32_t set);
int32_t dbGetConfigCameraInvertY();
bool dbSetConfigCameraInvertY(int32_t set);
bool dbSetConfigFlag3(int32_t set);
int32_t dbGetConfigMapRotate();
bool dbSetConfigMapRotate(int32_t set);
int32_t dbGetConfigFlag5();
bool dbSetConfigFlag5(int32_t set);
