#include "ScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

namespace brivane::testing
{
namespace
{
struct Display
{
    Display() : display(XOpenDisplay(nullptr)) {}
    ~Display()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
    ::Display* display;
};

} // namespace

int ignoreXError(::Display*, XErrorEvent*)
{
    return 0;
}

void keepXErrorsNonFatal()
{
    XSetErrorHandler(ignoreXError);
}

bool defineWindowManagerAtoms()
{
    static auto* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    const char* names[] = {"WM_PROTOCOLS",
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
                           "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE"};
    for (const auto* name : names)
        XInternAtom(display, name, False);
    XSync(display, False);
    return true;
}

juce::Image grabScreen()
{
    Display d;
    if (d.display == nullptr)
        return {};
    const auto root = DefaultRootWindow(d.display);
    XWindowAttributes attributes{};
    XGetWindowAttributes(d.display, root, &attributes);
    auto* shot = XGetImage(d.display, root, 0, 0, (unsigned)attributes.width, (unsigned)attributes.height,
                           AllPlanes, ZPixmap);
    if (shot == nullptr)
        return {};

    juce::Image image(juce::Image::RGB, attributes.width, attributes.height, false);
    juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
        {
            const auto p = XGetPixel(shot, x, y);
            pixels.setPixelColour(x, y,
                                  juce::Colour((juce::uint8)((p >> 16) & 0xff),
                                               (juce::uint8)((p >> 8) & 0xff), (juce::uint8)(p & 0xff)));
        }
    XDestroyImage(shot);
    return image;
}

bool topLevelWindowShown(int minWidth, int minHeight)
{
    Display d;
    if (d.display == nullptr)
        return false;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(d.display, DefaultRootWindow(d.display), &root, &parent, &children, &count) == 0)
        return false;
    bool found = false;
    for (unsigned int i = 0; i < count && !found; ++i)
    {
        XWindowAttributes a{};
        found = XGetWindowAttributes(d.display, children[i], &a) != 0 && a.map_state == IsViewable &&
                a.width >= minWidth && a.height >= minHeight;
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

void saveScreenIfAsked(const juce::String& name)
{
    const auto* dir = std::getenv("OMBRA_SCREENSHOT_DIR");
    if (dir == nullptr || *dir == 0)
        return;
    const auto image = grabScreen();
    if (!image.isValid())
        return;
    const auto file = juce::File(juce::String::fromUTF8(dir)).getChildFile(name + ".png");
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream(image, out);
}
} // namespace brivane::testing
