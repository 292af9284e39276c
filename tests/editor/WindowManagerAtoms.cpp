#include "look/RealWindow.h"

namespace brivane::testing
{
// Knob value pop-ups and the editor's windows open on a bare X server in these tests: the atoms
// are made before any test runs. Keeping libX11 loaded also keeps its caches reachable after JUCE
// unloads its own handle at shutdown, as in a host process.
bool windowManagerAtomsMade = prepareWindowManagerAtoms();
} // namespace brivane::testing
