/*
 * Looks at the X display from outside JUCE, through Xlib connections of its own. The grab and the
 * window search each open a connection, ask the server and close it again on return, so they share
 * no state. Without a display they report an invalid image or false instead of failing hard. Only
 * the error handler is process-wide.
 */
#include "ScreenGrab.h"

#include "look/RealWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

namespace brivane::testing
{
namespace
{
// Closes the connection on every return path. Inside this namespace the name hides Xlib's own
// type, hence the :: in ::Display.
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

// Xlib's default handler ends the process; returning from this one lets the failed call report its
// error to the caller.
int ignoreXError(::Display*, XErrorEvent*)
{
    return 0;
}

bool defineWindowManagerAtoms()
{
    return prepareWindowManagerAtoms();
}

void keepXErrorsNonFatal()
{
    XSetErrorHandler(ignoreXError);
}

juce::Image grabScreen()
{
    Display d;
    if (d.display == nullptr)
        return {};
    const auto root = DefaultRootWindow(d.display);
    XWindowAttributes attributes{};
    XGetWindowAttributes(d.display, root, &attributes);
    // ZPixmap with all planes yields whole pixel values, which XGetPixel reads below.
    auto* shot = XGetImage(d.display, root, 0, 0, (unsigned)attributes.width, (unsigned)attributes.height,
                           AllPlanes, ZPixmap);
    if (shot == nullptr)
        return {};

    // Left uncleared, since the loop writes every pixel.
    juce::Image image(juce::Image::RGB, attributes.width, attributes.height, false);
    juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
        {
            // Takes red, green and blue from the low 24 bits: 0x336699 becomes 0x33, 0x66, 0x99.
            const auto p = XGetPixel(shot, x, y);
            pixels.setPixelColour(x, y,
                                  juce::Colour((juce::uint8)((p >> 16) & 0xff),
                                               (juce::uint8)((p >> 8) & 0xff), (juce::uint8)(p & 0xff)));
        }
    XDestroyImage(shot);
    return image;
}

bool topLevelWindowShown(long pid, int minWidth, int minHeight)
{
    Display d;
    if (d.display == nullptr)
        return false;
    const auto pidAtom = XInternAtom(d.display, "_NET_WM_PID", False);
    const auto ownedByPid = [&](Window w)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        // Asks for a single 32-bit item. Xlib hands format 32 data back as longs, even where a
        // long has 64 bits, hence the cast.
        const auto ok = XGetWindowProperty(d.display, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                                           &count, &remaining, &data) == Success &&
                        data != nullptr && format == 32 && count == 1 &&
                        (long)*reinterpret_cast<unsigned long*>(data) == pid;
        // Data can be returned even when the other checks fail, so it is freed whatever the
        // result.
        if (data != nullptr)
            XFree(data);
        return ok;
    };

    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    // Lists only the root's direct children, not windows nested inside them.
    if (XQueryTree(d.display, DefaultRootWindow(d.display), &root, &parent, &children, &count) == 0)
        return false;
    bool found = false;
    for (unsigned int i = 0; i < count && !found; ++i)
    {
        XWindowAttributes a{};
        // A window may vanish after the listing; its attributes call then returns 0 and the loop
        // moves on, provided X errors are non-fatal. The property request comes last, so windows
        // that are hidden or too small skip it.
        found = XGetWindowAttributes(d.display, children[i], &a) != 0 && a.map_state == IsViewable &&
                a.width >= minWidth && a.height >= minHeight && ownedByPid(children[i]);
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

void saveScreenIfAsked(const juce::String& name)
{
    const auto* dir = std::getenv("OMBRA_SCREENSHOT_DIR");
    // An empty value counts as unset.
    if (dir == nullptr || *dir == 0)
        return;
    const auto image = grabScreen();
    if (!image.isValid())
        return;
    const auto file = juce::File(juce::String::fromUTF8(dir)).getChildFile(name + ".png");
    // FileOutputStream appends to an existing file, so an older picture has to go first.
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream(image, out);
}
} // namespace brivane::testing
