#pragma once
// Hooks the primitive batcher and the texture pool into the engine: the batcher (with the pool and
// the texture-compression thread attributes) in the start-up, finished texture uploads, the
// primitive flush and the ring advance in the frame, and their shutdown; also the CL3 upload's
// texture and MGP2 handlers. The program calls it once before the start-up runs.

void primRegisterSteps();
