// The process entry shared by the three executables.
#pragma once

// Prepares the platform (drawers, break signals, the installed libraries), turns a desktop
// start into a Workbench start (argc 0, argv the start-up message), runs programMain and
// tears the platform down again. Returns programMain's exit code. The main stack is given at
// least minStack bytes.
int startProgram(int argc, char **argv, int (*programMain)(int argc, char **argv), unsigned long minStack);

// Installs every library and class library the platform offers, at the versions of this
// platform, then applies QUILLAX_FAKE_PLATFORM. Safe to call again (tests).
void registerPlatformLibraries();
