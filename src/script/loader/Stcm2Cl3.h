#pragma once
// The CL3 upload's script handler: every STCM2 member of a container becomes a script the engine can
// run. The member is copied into a block registered under its unique name and the container's owner
// key (so the script never points into the load buffer, which is freed once the container is
// unpacked), and checked as an image. Each named entry of its resource table gets a handle in its slot
// word (entry index + 1); the container's links put the objects of sibling members (textures, effect
// models, CWD files) behind those handles, and names bound later into a main script member land there
// too. Command handlers turn a handle back into its object with stcm2ResourceObject.

#include <cstdint>

class Stcm2Image;

// Registers the handler (type 5) with the CL3 upload, and the upload as the script loader's unpacker.
void stcm2RegisterCl3Handler();

// The object behind a resource handle of an uploaded script image; null for a handle the image does not
// hold, an unfilled entry, or an image that did not come from a container.
void* stcm2ResourceObject(const Stcm2Image* image, uint32_t handle);
// Uploaded scripts alive now (for leak checks).
int32_t stcm2Cl3ScriptCount();
