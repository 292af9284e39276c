#pragma once

#include <juce_graphics/juce_graphics.h>

namespace brivane::testing
{
// Defines the atoms a window manager would, so that windows made on a bare X server (Xvfb) carry
// valid property names: the plug-ins' own copies of JUCE reset the error handler that would
// otherwise swallow the errors.
void defineWindowManagerAtoms();

// The X display's root window as an image (invalid without a display).
juce::Image grabScreen();

// Whether a top-level window of at least this size is mapped on the display.
bool topLevelWindowShown(int minWidth, int minHeight);

// Saves the screen as <dir>/<name>.png when OMBRA_SCREENSHOT_DIR names a directory.
void saveScreenIfAsked(const juce::String& name);
} // namespace brivane::testing
