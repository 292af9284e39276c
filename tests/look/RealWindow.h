#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <dlfcn.h>

namespace brivane::testing
{
// Without a window manager the X server lacks the window-manager atoms that JUCE looks up only if
// they exist when it opens its display (and later writes with atom 0, a fatal X error). This
// creates them on a connection of its own, which stays open so that the server does not reset
// and forget them. Call it before JUCE opens its display; true when a display is there.
inline bool prepareWindowManagerAtoms()
{
    // Reachable to the end, so that the leak checker does not count the open connection.
    static void* keptOpen = nullptr;
    static const bool ready = []
    {
        if (std::getenv("DISPLAY") == nullptr)
            return false;

        auto* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (x11 == nullptr)
            return false;

        using Open = void* (*)(const char*);
        using Intern = unsigned long (*)(void*, const char*, int);
        using Sync = int (*)(void*, int);
        const auto open = reinterpret_cast<Open>(dlsym(x11, "XOpenDisplay"));
        const auto intern = reinterpret_cast<Intern>(dlsym(x11, "XInternAtom"));
        const auto sync = reinterpret_cast<Sync>(dlsym(x11, "XSync"));
        if (open == nullptr || intern == nullptr || sync == nullptr)
            return false;

        auto* display = open(nullptr);
        if (display == nullptr)
            return false;

        for (const auto* name : {"WM_PROTOCOLS",
                                 "WM_TAKE_FOCUS",
                                 "WM_DELETE_WINDOW",
                                 "WM_CHANGE_STATE",
                                 "WM_STATE",
                                 "_NET_WM_PING",
                                 "_NET_WM_STATE",
                                 "_NET_WM_STATE_FULLSCREEN",
                                 "_NET_WM_STATE_HIDDEN",
                                 "_NET_WM_STATE_MAXIMIZED_HORZ",
                                 "_NET_WM_STATE_MAXIMIZED_VERT",
                                 "_NET_WM_WINDOW_TYPE",
                                 "_NET_WM_WINDOW_TYPE_COMBO",
                                 "_NET_WM_WINDOW_TYPE_NORMAL",
                                 "_NET_WM_ALLOWED_ACTIONS",
                                 "_NET_WM_MOVERESIZE",
                                 "_NET_FRAME_EXTENTS",
                                 "_NET_WORKAREA",
                                 "_MOTIF_WM_HINTS",
                                 "_WIN_HINTS",
                                 "KWM_WIN_DECORATION",
                                 "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE",
                                 "_NET_WM_WINDOW_TYPE_DIALOG",
                                 "_NET_WM_WINDOW_TYPE_TOOLTIP",
                                 "_NET_WM_WINDOW_TYPE_POPUP_MENU",
                                 "_NET_WM_STATE_SKIP_TASKBAR",
                                 "_NET_WM_STATE_ABOVE",
                                 "_NET_WM_ACTION_MOVE",
                                 "_NET_WM_ACTION_RESIZE",
                                 "_NET_WM_ACTION_CLOSE",
                                 "_NET_WM_ACTION_MINIMIZE",
                                 "_NET_WM_ACTION_MAXIMIZE_HORZ",
                                 "_NET_WM_ACTION_MAXIMIZE_VERT",
                                 "_NET_WM_ACTION_FULLSCREEN"})
            intern(display, name, 0);

        sync(display, 0);
        keptOpen = display;
        return true;
    }();
    return ready;
}

// The display's one pointer, shared by the test programs that run side by side: those that move
// it take turns, each putting it back where it found it.
inline juce::InterProcessLock& pointerTurns()
{
    static juce::InterProcessLock lock("ombrathane-tests-pointer");
    return lock;
}

// True when real windows can be opened in this run.
inline bool canOpenWindows()
{
    return prepareWindowManagerAtoms() &&
           juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}
} // namespace brivane::testing
