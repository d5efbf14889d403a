#pragma once
// Shared by the files of src/runtime/system only.

#include <cstdint>

struct SystemWork;

// Opens the built-in system text into the object with the registered reader; true when no reader or
// no image is registered (the texts then read as null).
bool sysTextOpen(SystemWork& work);
void sysTextClose(SystemWork& work);
// Frees the add-on folder block and clears the count.
void sysFreeAddonFolders(SystemWork& work);
