#pragma once
// The left stick of pad port 0 turned into a ground direction relative to the game camera's yaw.

// x, z: the world direction normalised to length 1; magnitude: the stick's raw strength (0..1).
// False (outputs untouched) without a pad or below 0.01.
bool rpgActorStickVector(float* x, float* z, float* magnitude);
