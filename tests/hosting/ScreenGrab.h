#pragma once

#include <juce_graphics/juce_graphics.h>

namespace brivane::testing
{
// Defines the window-manager atoms that a bare X server (Xvfb) lacks, before JUCE opens its
// display (see look/RealWindow.h); false without a display.
bool defineWindowManagerAtoms();

// Makes X protocol errors non-fatal, as JUCE's own handler does. Each copy of JUCE in the process
// (the host's and every loaded plug-in's) installs its handler when it opens its display and puts
// back the one it found when it closes it, so after a plug-in is unloaded Xlib's fatal default can
// be back (or a handler in unloaded code): call this again before anything that may meet a late
// error, such as a query on a window the other side of an embedding has just destroyed.
void keepXErrorsNonFatal();

// The X display's root window as an image (invalid without a display).
juce::Image grabScreen();

// Whether a process's top-level window of at least this size is mapped on the display (JUCE
// marks its windows with the process id).
bool topLevelWindowShown(long pid, int minWidth, int minHeight);

// Saves the screen as <dir>/<name>.png when OMBRA_SCREENSHOT_DIR names a directory.
void saveScreenIfAsked(const juce::String& name);
} // namespace brivane::testing
