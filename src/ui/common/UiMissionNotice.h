#pragma once
// The mission-clear notice window: a small frameless text at the top right that the progress
// records open when the active mission's goals are met. It shows strSystem 293 with the mission's
// name, plays the announcement sound and closes itself a little after five seconds.

void uiMissionNoticeRegister();
