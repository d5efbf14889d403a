#pragma once
// Lends faces to model objects, which sit below the face animation: the object system reaches faces
// through the operations registered here. Called once by the program before the start-up runs.

void faceAnimeRegisterModelFace();
