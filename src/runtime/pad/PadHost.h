#pragma once
// Connects the input layer to the runtime's settings file and game window: bindings are read from
// and written to the settings file, the mouse pointer follows the picture the window shows, and a
// device arriving or leaving rebuilds the device list. padInit installs it unless a host is already
// installed (tests install their own first).

void padInstallRuntimeHost();
