#pragma once
// The CL3 upload's MA row: an MA member that passes the whole-image check becomes a registered copy
// (Cl3MemberCopy of middleware/cl3/Cl3Upload.h) whose slot i holds the object of texture entry i. The
// container's links and binding by texture name fill the slots, so nothing is written into the image;
// an MA object takes the copy with maObjSetCl3Copy (MaObject.h).

#include <cstdint>

struct Cl3MemberCopy;

// Registers the handler (type 7) with the CL3 upload.
void maCl3RegisterHandler();
// Sets the object of every texture entry whose name (path and extension left out) is `name`; the
// number set.
int32_t maCl3BindByName(Cl3MemberCopy* copy, const char* name, void* object);
