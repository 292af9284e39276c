#include <cstdlib>
#include <dlfcn.h>
#include <initializer_list>

namespace
{
// Knob value pop-ups and the editor's windows open on a bare X server in these tests. JUCE looks
// the window manager's atoms up only if they exist when it opens its display and later writes
// with atom 0, a fatal X error, so they are made first, on a connection that stays open (the
// server forgets atoms when its last client leaves). Keeping libX11 loaded also keeps its caches
// reachable after JUCE unloads its own handle at shutdown, as in a host process.
void* makeWindowManagerAtoms()
{
    if (std::getenv("DISPLAY") == nullptr)
        return nullptr;
    auto* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr)
        return nullptr;
    using Open = void* (*)(const char*);
    using Intern = unsigned long (*)(void*, const char*, int);
    using Sync = int (*)(void*, int);
    const auto open = reinterpret_cast<Open>(dlsym(x11, "XOpenDisplay"));
    const auto intern = reinterpret_cast<Intern>(dlsym(x11, "XInternAtom"));
    const auto sync = reinterpret_cast<Sync>(dlsym(x11, "XSync"));
    if (open == nullptr || intern == nullptr || sync == nullptr)
        return nullptr;
    auto* display = open(nullptr);
    if (display == nullptr)
        return nullptr;
    for (const auto* name : {"WM_PROTOCOLS",
                             "WM_TAKE_FOCUS",
                             "WM_DELETE_WINDOW",
                             "WM_CHANGE_STATE",
                             "WM_STATE",
                             "_NET_WM_PING",
                             "_NET_WM_WINDOW_TYPE",
                             "_NET_WM_WINDOW_TYPE_NORMAL",
                             "_NET_WM_WINDOW_TYPE_DIALOG",
                             "_NET_WM_WINDOW_TYPE_TOOLTIP",
                             "_NET_WM_WINDOW_TYPE_COMBO",
                             "_NET_WM_WINDOW_TYPE_POPUP_MENU",
                             "_NET_WM_STATE",
                             "_NET_WM_STATE_HIDDEN",
                             "_NET_WM_STATE_MAXIMIZED_HORZ",
                             "_NET_WM_STATE_MAXIMIZED_VERT",
                             "_NET_WM_STATE_FULLSCREEN",
                             "_NET_WM_STATE_SKIP_TASKBAR",
                             "_NET_WM_STATE_ABOVE",
                             "_NET_WM_ALLOWED_ACTIONS",
                             "_NET_WM_ACTION_MOVE",
                             "_NET_WM_ACTION_RESIZE",
                             "_NET_WM_ACTION_CLOSE",
                             "_NET_WM_ACTION_MINIMIZE",
                             "_NET_WM_ACTION_MAXIMIZE_HORZ",
                             "_NET_WM_ACTION_MAXIMIZE_VERT",
                             "_NET_WM_ACTION_FULLSCREEN",
                             "_NET_WM_MOVERESIZE",
                             "_NET_FRAME_EXTENTS",
                             "_NET_WORKAREA",
                             "_MOTIF_WM_HINTS",
                             "_WIN_HINTS",
                             "KWM_WIN_DECORATION",
                             "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE"})
        intern(display, name, 0);
    sync(display, 0);
    return display;
}

} // namespace

namespace brivane::testing
{
// Made before any test runs, and reachable to the end (not const, so it is really stored).
void* windowManagerConnection = makeWindowManagerAtoms();
} // namespace brivane::testing
