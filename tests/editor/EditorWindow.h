#pragma once

#include "EditorTestSupport.h"
#include "look/DesktopWindow.h"
#include "look/RealWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

#include <string>
#include <vector>

namespace brivane::testing
{
// Moves the display's pointer on a connection of the test's own, which sends the request at
// once: JUCE's own connection would hold the move in its output buffer until something else
// flushed it, and the window would hear of it late or never.
inline void movePointerTo(juce::Point<int> screen)
{
    using Open = void* (*)(const char*);
    using Root = unsigned long (*)(void*);
    using Warp = int (*)(void*, unsigned long, unsigned long, int, int, unsigned, unsigned, int, int);
    using Sync = int (*)(void*, int);
    static void* display = nullptr; // kept open, like the window-manager atoms' connection
    static auto* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr)
        return;
    if (display == nullptr)
        display = reinterpret_cast<Open>(dlsym(x11, "XOpenDisplay"))(nullptr);
    if (display == nullptr)
        return;
    const auto root = reinterpret_cast<Root>(dlsym(x11, "XDefaultRootWindow"))(display);
    reinterpret_cast<Warp>(dlsym(x11, "XWarpPointer"))(display, 0, root, 0, 0, 0, 0, screen.x, screen.y);
    reinterpret_cast<Sync>(dlsym(x11, "XSync"))(display, 0);
}

// The editor on the (virtual) display, in a host's frame or as a window of its own, fed mouse and
// key events through the window's peer as the windowing system feeds them: JUCE's own dispatch
// picks the component under the mouse and the component that gets a key.
//
// The display's one pointer is shared with other test programs; a pointer event of the display
// would mix with the test's own. The window sits at 750 x 433 in the top right corner, clear of
// the pointer's starting place (the centre) and of where other tests move it; tests that move the
// pointer over the editor themselves open it below that, and take their turn with the pointer.
struct EditorWindow
{
    enum class Frame
    {
        host,      // the editor inside a host's window, which is not the editor
        ownWindow, // the editor is the window
    };

    static juce::Rectangle<int> clearOfThePointer() { return {530, 0, 750, 433}; }
    static juce::Rectangle<int> underThePointer() { return {530, 560, 750, 433}; }

    explicit EditorWindow(Frame f = Frame::host, juce::Rectangle<int> area = clearOfThePointer())
        : frameKind(f)
    {
        tolerateErrorsAboutOtherWindows();
        auto& editor = *e.editor;
        if (frameKind == Frame::host)
        {
            frame.setBounds(area);
            frame.addAndMakeVisible(editor);
            editor.setBounds(0, 0, area.getWidth(), area.getHeight());
            frame.addToDesktop(0);
            frame.setVisible(true);
        }
        else
        {
            editor.setBounds(area);
            editor.addToDesktop(0);
            editor.setVisible(true);
        }
        pumpUntil([this] { return window().isShowing(); });
    }

    ~EditorWindow()
    {
        if (frameKind == Frame::host)
        {
            frame.removeChildComponent(e.editor.get());
            frame.removeFromDesktop();
        }
        else
        {
            e.editor->removeFromDesktop();
        }
        pumpFor(20);
    }

    juce::Component& window() { return frameKind == Frame::host ? frame : *e.editor; }
    juce::ComponentPeer& peer() { return *window().getPeer(); }
    OmbrathaneEditor::Card& card() { return e.card(); }
    OmbrathanePanel& panel() { return e.card().panel; }

    // A point of a component, in the window's coordinates.
    juce::Point<float> at(juce::Component& c, juce::Point<float> offset = {})
    {
        return window().getLocalPoint(&c, c.getLocalBounds().toFloat().getCentre()) + offset;
    }

    void mouse(juce::Point<float> where, juce::ModifierKeys mods)
    {
        // The display's events carry the keys held with the buttons; the peer reads them from here.
        juce::ModifierKeys::currentModifiers = mods;
        peer().handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, where, mods,
                                juce::MouseInputSource::defaultPressure, 0.0f, nextTime());
    }

    void moveOver(juce::Component& c) { mouse(at(c), {}); }
    // A press long after the previous one, unless it is the second of a double-click.
    void press(juce::Component& c, juce::ModifierKeys extra = {}, bool secondOfTwo = false)
    {
        if (!secondOfTwo)
            time += 1000;
        pressedAt = at(c);
        held = extra.withFlags(juce::ModifierKeys::leftButtonModifier);
        mouse(pressedAt, {});
        mouse(pressedAt, held);
    }
    // Moves the held mouse by so many window units right (and up, for negative dy) of the press.
    void dragBy(float dx, float dy = 0.0f) { mouse(pressedAt + juce::Point<float>(dx, dy), held); }
    void release() { mouse(pressedAt, held.withoutMouseButtons()); }

    // Presses, drags in steps to dx window units right of the press, and releases.
    void turn(juce::Component& c, float dx)
    {
        press(c);
        for (int i = 1; i <= 4; ++i)
            dragBy(dx * (float)i / 4.0f);
        release();
    }

    void click(juce::Component& c, juce::ModifierKeys extra = {}, bool secondOfTwo = false)
    {
        press(c, extra, secondOfTwo);
        release();
    }

    void doubleClick(juce::Component& c)
    {
        click(c);
        click(c, {}, true);
    }

    void wheel(juce::Component& c, float deltaY)
    {
        juce::MouseWheelDetails details{};
        details.deltaX = 0.0f;
        details.deltaY = deltaY;
        details.isReversed = false;
        details.isSmooth = false;
        details.isInertial = false;
        peer().handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, at(c), nextTime(), details);
    }

    // A key as the window's peer hands it on; true when a component used it.
    bool key(const juce::KeyPress& k) { return peer().handleKeyPress(k); }

    juce::int64 nextTime() { return ++time; }

    OpenEditor e;
    juce::Component frame;
    Frame frameKind;
    juce::Point<float> pressedAt;
    juce::ModifierKeys held;
    juce::int64 time = juce::Time::currentTimeMillis();
};

// What the host hears of the parameters, in order: "begin", "change" and "end" with the
// parameter's identifier.
struct HostLog : juce::AudioProcessorListener
{
    explicit HostLog(OmbrathanePlugin& p) : plugin(p) { plugin.addListener(this); }
    ~HostLog() override { plugin.removeListener(this); }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        add("change", index);
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        add("begin", index);
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        add("end", index);
    }

    void add(const char* what, int index)
    {
        events.push_back(std::string(what) + " " +
                         plugin.parameterTable[(size_t)index].id.toString().toStdString());
    }

    // The log with each run of equal events folded into one, so a gesture reads begin, change, end.
    std::vector<std::string> folded() const
    {
        std::vector<std::string> out;
        for (const auto& event : events)
            if (out.empty() || out.back() != event)
                out.push_back(event);
        return out;
    }

    OmbrathanePlugin& plugin;
    std::vector<std::string> events;
};
} // namespace brivane::testing
