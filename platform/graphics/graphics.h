// graphics.library: the one Qt application of the run, made when the library is opened.
#pragma once

#include <string>
#include <string_view>

// True when Qt can show windows here: an offscreen-like platform, or a reachable X or
// Wayland display. Qt aborts the process when it cannot open its platform, so we ask first.
bool displayAvailable();
// The same decision for a given environment, values may be null. pluginPresent tells whether
// Qt's plugin for a platform name is installed (null: look in Qt's plugin folders).
using PlatformPluginCheck = bool (*)(std::string_view platform);
bool displayAvailableFor(const char *qpaPlatform, const char *display, const char *waylandDisplay,
                         const char *runtimeDir, PlatformPluginCheck pluginPresent = nullptr);
// The platform Qt should be given (an entry of qpaPlatform, else "xcb" or "wayland"); "" for none.
// An X connection it made stays open until graphicsOpen has made the application.
std::string usablePlatformFor(const char *qpaPlatform, const char *display, const char *waylandDisplay,
                              const char *runtimeDir, PlatformPluginCheck pluginPresent = nullptr);

// Open/close hooks of graphics.library. The first open makes the QApplication (unless one
// already exists) and takes over the main task's waits; false when no display is available.
// Prints nothing of its own. Call on the main thread.
bool graphicsOpen();
void graphicsClose();
// True when the last open made no application because no display was usable.
bool graphicsNoDisplay();
