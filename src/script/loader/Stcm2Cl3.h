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

// The image of a script member's object (as the upload made it; the first-script word holds one).
Stcm2Image* stcm2Cl3ScriptImage(void* script);
// The object behind a resource handle of an uploaded script image; null for a handle the image does not
// hold, an unfilled entry, or an image that did not come from a container.
void* stcm2ResourceObject(const Stcm2Image* image, uint32_t handle);
// Walks a script's exports from 0 until the export lookup fails, reading the data length of each (the
// word before its address + 16); changes nothing. Always 1.
using Cl3ScriptExportVisitor = void (*)(int32_t n, const char* name, uint32_t dataLength, void* user);
int32_t cl3VisitScriptExports(const Stcm2Image* script, Cl3ScriptExportVisitor visit = nullptr, void* user = nullptr);
// Uploaded scripts alive now (for leak checks).
int32_t stcm2Cl3ScriptCount();
