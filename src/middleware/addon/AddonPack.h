#pragma once
// Lets the kernel mount add-on packs through the pack file system (the kernel lies below it).

// Registers the pack mount with the kernel; the add-on mount cache calls it at start.
void addonPackRegister();
