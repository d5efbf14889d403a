#pragma once
// The CL3 upload's CWD row: every CWD member becomes a file work (CwdPlayer.h) over a registered copy
// of the file, named after the member with its extension upper-cased and owned by the container's
// key. The member's links put the objects of sibling members into its resource records: MGP2
// effect models (kind 1), MA sprite sheets (kind 5), TID textures (kind 6) and sound banks (kind 8).
// Script members that link to the CWD member receive the file work.

#include <cstdint>

struct CwFileWork;
struct Cl3Upload;

// Registers the handler (type 4) with the CL3 upload.
void cwdRegisterCl3Handler();
// Binds an object by name into a CWD member (the object the upload made of it, as its links hand it
// to sibling members) as binding into a main CWD member does; the number of references bound.
int32_t cwdBindByName(void* member, const char* name, void* object);
// The file work of the first CWD member of an upload, null without one.
CwFileWork* cwdUploadFileWork(Cl3Upload* upload);
