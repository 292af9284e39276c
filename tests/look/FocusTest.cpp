/*
 * Checks how focus from the keyboard is told apart from focus gained by a click, which components
 * are marked for an outline, where the ring lies, and how a focused button answers Space and
 * Return. The tests without a window hand made-up events, shapes or keys straight to the code
 * under test; the others feed a real window through its peer, run the message loop until the focus
 * has settled, and are skipped without a display. A scenario inside runUndisturbed can run several
 * times, so it builds its window afresh within the lambda. A look and feel has to outlive the
 * components using it: it is declared before them, or detached before it goes.
 */
#include "look/DesktopWindow.h"
#include "look/RealWindow.h"

#include "look/FocusOutline.h"
#include "look/LookAndFeel.h"
#include "look/SmoothRoundedRect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using brivane::FocusedButtonKeys;
using brivane::LookAndFeel;
using brivane::testing::DesktopWindow;
using brivane::testing::pumpFor;
using brivane::testing::pumpUntil;

// The event is handed straight to a listener and never dispatched, so no focus moves and no button
// reacts. It names `c` both as the component receiving the event and as the one first pressed, and
// keeps plain pointers to it.
juce::MouseEvent mouseDownOn(juce::Component& c)
{
    return {juce::Desktop::getInstance().getMainMouseSource(),
            {},
            juce::ModifierKeys::leftButtonModifier,
            juce::MouseInputSource::defaultPressure,
            0.0f,
            0.0f,
            0.0f,
            0.0f,
            &c,
            &c,
            juce::Time::getCurrentTime(),
            {},
            juce::Time::getCurrentTime(),
            1,
            false};
}

// Each element keeps its own type inside the array: a text stays a text and a nested array stays
// nested, which the malformed shapes further down depend on.
juce::var numbers(std::initializer_list<juce::var> values)
{
    juce::Array<juce::var> array;
    for (const auto& v : values)
        array.add(v);
    return array;
}

// JUCE answers transparent black for a point outside the image, so a check for 0 means something
// only when the point lies within it.
int alphaAt(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y).getAlpha();
}

// The editor's controls in a window at screen (90, 90): a 20 x 20 button lands at (100, 100).
class FocusWindow : public DesktopWindow
{
public:
    // The positions are part of what the ring test expects: moving `ringed` or `shaped`, or the
    // window's origin, changes the screen rectangles checked there.
    explicit FocusWindow(LookAndFeel& look) : DesktopWindow({90, 90, 320, 220}, &look)
    {
        ringed.setBounds(10, 10, 20, 20);
        slider.setBounds(40, 10, 100, 20);
        button.setBounds(150, 10, 60, 24);
        box.setBounds(220, 10, 80, 24);
        container.setBounds(10, 60, 100, 60);
        inner.setBounds(10, 10, 40, 20);
        shaped.setBounds(150, 60, 30, 30);
        plain.setBounds(200, 60, 30, 30);

        // JUCE sliders and bare components refuse the keyboard focus unless asked, and without
        // this tabbing would skip them.
        slider.setWantsKeyboardFocus(true);
        // Without a text box the slider has no child label, so a click on its centre lands on the
        // slider itself.
        slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        container.setWantsKeyboardFocus(true);
        shaped.setWantsKeyboardFocus(true);
        plain.setWantsKeyboardFocus(true);
        // The numbers are x, y, width, height and corner radius, in the component's own
        // coordinates.
        shaped.getProperties().set("focusShape", numbers({2, 3, 10, 8, 1}));

        // Numbering starts at 1 because JUCE reads 0 as no explicit order. Tab therefore walks the
        // controls in the order of the list: ringed 1, slider 2, button 3, box 4, container 5,
        // shaped 6, plain 7.
        int order = 0;
        for (auto* c : controls())
        {
            c->setExplicitFocusOrder(++order);
            addAndMakeVisible(c);
        }
        // `inner` does not want the focus and is no entry of controls(), so tabbing passes it by
        // and it serves only as something to click inside the container.
        container.addAndMakeVisible(inner);
    }

    // Serves both as the tab order and as the list of known siblings. A new child of the window
    // has to be entered here, or outlineOf() would take it for an outline.
    std::vector<juce::Component*> controls()
    {
        return {&ringed, &slider, &button, &box, &container, &shaped, &plain};
    }

    // The outline window that JUCE places beside a control, if one is showing.
    juce::Component* outlineOf(juce::Component& control)
    {
        auto* parent = control.getParentComponent();
        const auto next = parent->getIndexOfChildComponent(&control) + 1;
        // For the topmost child the index is one past the end, where JUCE returns null: no
        // outline.
        auto* candidate = parent->getChildComponent(next);
        if (candidate == nullptr || candidate == &inner)
            return nullptr;
        // The sibling just above a control is either its outline or the next control. With no ring
        // showing, the one above the slider is the button, which is in the list, so the answer is
        // null.
        const auto ours = controls();
        return std::find(ours.begin(), ours.end(), candidate) == ours.end() ? candidate : nullptr;
    }

    // Counts over all controls, so that a ring left behind on a control that lost the focus is
    // noticed too.
    int outlineCount()
    {
        int n = 0;
        for (auto* c : controls())
            n += outlineOf(*c) != nullptr ? 1 : 0;
        return n;
    }

    // True when `c` itself, not a child of it, has the focus, its outline is there or absent as
    // asked, and no other control shows one.
    bool focusSettledOn(juce::Component& c, bool withRing)
    {
        // The result is dropped on purpose: on a timeout the same condition is judged again below
        // and fails there.
        pumpUntil([&] { return c.hasKeyboardFocus(false) && (outlineOf(c) != nullptr) == withRing; });
        // The focus callback is asynchronous: let any late outline appear before judging.
        pumpFor(30);
        return c.hasKeyboardFocus(false) && (outlineOf(c) != nullptr) == withRing &&
               outlineCount() == (withRing ? 1 : 0);
    }

    juce::TextButton ringed{"R"};
    juce::Slider slider;
    juce::TextButton button{"OK"};
    juce::ComboBox box;
    juce::Component container;
    juce::Component inner;
    juce::Component shaped;
    juce::Component plain;
};
} // namespace

// Drives a tracker by direct calls. A focus change counts as the mouse's when the latest press was
// on the focused component or inside it, and as the keyboard's otherwise; losing the focus to
// nothing never counts as the keyboard's.
TEST(FocusTracker, DecidesFromTheLatestClick)
{
    juce::Component parent, child, other;
    parent.addChildComponent(child);

    enum Pressed
    {
        none,
        focusedOne,
        childOfFocused,
        parentOfFocused,
        elsewhere,
        gone
    };
    // The two nested cases are mirror images. With the parent focused, a press on the child
    // explains the focus, so `keyboard` is false; with the child focused, a press on the parent
    // does not, so it is true.
    const struct
    {
        Pressed pressed;
        bool focusIsNull;
        bool keyboard;
    } cases[] = {
        {none, false, true},
        {none, true, false},
        {focusedOne, false, false},
        {childOfFocused, false, false},
        {parentOfFocused, false, true},
        {elsewhere, false, true},
        {gone, false, true},
        {focusedOne, true, false},
    };

    for (const auto& c : cases)
    {
        // The focused component is `parent` unless the case needs it to be the child.
        auto* focused = c.pressed == parentOfFocused ? &child : &parent;
        // A new tracker for each case, so that no press is carried over from the one before.
        LookAndFeel::FocusTracker tracker;
        auto temporary = std::make_unique<juce::Component>();

        switch (c.pressed)
        {
            case none:
                break;
            case focusedOne:
                tracker.mouseDown(mouseDownOn(*focused));
                break;
            case childOfFocused:
                tracker.mouseDown(mouseDownOn(child));
                break;
            case parentOfFocused:
                tracker.mouseDown(mouseDownOn(parent));
                break;
            case elsewhere:
                tracker.mouseDown(mouseDownOn(other));
                break;
            case gone:
                tracker.mouseDown(mouseDownOn(*temporary));
                // The pressed component is destroyed between the press and the focus change, so
                // the tracker must cope with a press whose component no longer exists.
                temporary.reset();
                break;
        }

        // A null component is how JUCE reports that nothing has the focus any more.
        tracker.globalFocusChanged(c.focusIsNull ? nullptr : focused);
        EXPECT_EQ(tracker.isKeyboardFocus(), c.keyboard)
            << "case " << (int)c.pressed << " null " << c.focusIsNull;

        // The click is spent on the first focus change; the next one came from the keyboard.
        tracker.globalFocusChanged(&other);
        // The `elsewhere` case makes this strict: its press was on `other`, the very component
        // focused now, so a press still remembered would turn the answer to false. The null cases
        // show that losing the focus spends the press as well.
        EXPECT_TRUE(tracker.isKeyboardFocus()) << "case " << (int)c.pressed;
    }
}

// Having the property is what counts for the mark, whatever its value: the text "not a shape" is
// marked like five proper numbers, and focusShapeBounds() deals with the bad value later.
TEST(FocusTracker, MarksControlsAndShapedComponentsOnly)
{
    juce::TextButton button;
    juce::ComboBox box;
    juce::Slider slider;
    juce::Component plain, shaped, oddlyShaped;
    shaped.getProperties().set("focusShape", numbers({0, 0, 5, 5, 2}));
    oddlyShaped.getProperties().set("focusShape", "not a shape");

    const struct
    {
        juce::Component* component;
        bool marked;
    } cases[] = {{&button, true}, {&box, true},    {&slider, true},
                 {&plain, false}, {&shaped, true}, {&oddlyShaped, true}};

    LookAndFeel::FocusTracker tracker;
    for (const auto& c : cases)
    {
        // Cleared first, so that a mark found afterwards was set by the tracker's call and was not
        // there from the start.
        c.component->setHasFocusOutline(false);
        tracker.globalFocusChanged(c.component);
        EXPECT_EQ(c.component->hasFocusOutline(), c.marked) << c.component->getComponentID();
    }
}

// Malformed shapes must never reach the drawing: each falls back to the local bounds, radius 4.
TEST(FocusShape, MalformedValuesFallBackToTheBounds)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    // `used` says whether the value is taken as the shape; where it is false, the fallback is
    // expected in full, with no part of the bad value kept.
    const struct
    {
        const char* what;
        juce::var value;
        bool used;
    } cases[] = {
        {"five numbers", numbers({1, 2.5, 10, 6, 3}), true},
        {"whole numbers", numbers({juce::int64(1), 2, 3, 4, 0}), true},
        {"absent", juce::var(), false},
        {"a number", juce::var(3.0), false},
        {"a text", juce::var("1,2,3,4,5"), false},
        {"four numbers", numbers({1, 2, 10, 6}), false},
        {"six numbers", numbers({1, 2, 10, 6, 3, 1}), false},
        {"a text element", numbers({1, "2", 10, 6, 3}), false},
        {"a nested array", numbers({1, 2, numbers({10}), 6, 3}), false},
        {"NaN", numbers({1, 2, nan, 6, 3}), false},
        {"infinity", numbers({inf, 2, 10, 6, 3}), false},
        {"negative width", numbers({1, 2, -10, 6, 3}), false},
        {"negative height", numbers({1, 2, 10, -6, 3}), false},
        {"negative radius", numbers({1, 2, 10, 6, -3}), false},
        {"beyond any screen", numbers({1, 2, 1.0e30, 6, 3}), false},
    };

    juce::Component c;
    // The size gives a fallback of (0, 0, 40, 30), which none of the listed shapes equals, so the
    // two outcomes cannot be confused.
    c.setSize(40, 30);
    for (const auto& t : cases)
    {
        c.getProperties().set("focusShape", t.value);
        const auto shape = brivane::focusShapeBounds(c);
        if (t.used)
        {
            // getArray() is null for anything but an array, so a case marked as used has to hold
            // an array of five numbers.
            const auto& v = *t.value.getArray();
            // Exact comparison is fine here, as the numbers used, such as 2.5, have exact float
            // values.
            EXPECT_EQ(shape.area, juce::Rectangle<float>((float)v[0], (float)v[1], (float)v[2], (float)v[3]))
                << t.what;
            EXPECT_EQ(shape.radius, (float)v[4]) << t.what;
        }
        else
        {
            EXPECT_EQ(shape.area, juce::Rectangle<float>(0, 0, 40, 30)) << t.what;
            EXPECT_EQ(shape.radius, 4.0f) << t.what;
        }
    }
}

// The three steps share one tracker and build on each other: no focus yet gives no outline, focus
// without a press gives one, and a press followed by the same focus change takes it away again.
TEST(FocusRing, OnlyKeyboardFocusGetsAnOutline)
{
    LookAndFeel look;
    juce::TextButton button;
    EXPECT_EQ(look.createFocusOutlineForComponent(button), nullptr);

    look.focusTracker->globalFocusChanged(&button);
    EXPECT_NE(look.createFocusOutlineForComponent(button), nullptr);

    look.focusTracker->mouseDown(mouseDownOn(button));
    look.focusTracker->globalFocusChanged(&button);
    EXPECT_EQ(look.createFocusOutlineForComponent(button), nullptr);
}

TEST(FocusRing, ClickingGivesFocusWithoutARingAndTabbingShowsIt)
{
    if (!brivane::testing::canOpenWindows())
        GTEST_SKIP() << "needs a display";

    // The look outlives every attempt, so its tracker keeps its state from one run to the next;
    // the opening click puts it in a known state again.
    LookAndFeel look;
    const auto tab = juce::KeyPress(juce::KeyPress::tabKey);
    const auto backTab = juce::KeyPress(juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);

    brivane::testing::runUndisturbed(
        [&]
        {
            FocusWindow window(look);
            ASSERT_TRUE(window.open());
            // Takes the keyboard back before each action, since a key sent to a window without it
            // would not move the focus as expected. Doing so does not hide the loss: it has been
            // counted, and the scenario runs again.
            const auto step = [&](std::function<void()> action)
            {
                window.holdKeyboard();
                action();
            };

            step([&] { window.click(window.slider); });
            EXPECT_TRUE(window.focusSettledOn(window.slider, false)) << "a click shows no ring";

            step([&] { window.press(tab); });
            EXPECT_TRUE(window.focusSettledOn(window.button, true)) << "tabbing on shows the ring";

            step([&] { window.press(backTab); });
            EXPECT_TRUE(window.focusSettledOn(window.slider, true)) << "tabbing back to the clicked slider";

            // From the slider, second in the order, two presses pass the button and end on the
            // box, fourth. Only the end is judged.
            step([&] { window.press(tab), window.press(tab); });
            EXPECT_TRUE(window.focusSettledOn(window.box, true));

            // The click lands on a child that does not take focus; its container does.
            step([&] { window.click(window.inner); });
            // The live counterpart of the `childOfFocused` case: the press was inside the
            // component that got the focus, so no ring shows.
            EXPECT_TRUE(window.focusSettledOn(window.container, false));
            EXPECT_FALSE(look.focusTracker->isKeyboardFocus());

            step([&] { window.press(tab); });
            EXPECT_TRUE(window.focusSettledOn(window.shaped, true));

            // A plain component without a shape is never given an outline.
            step([&] { window.press(tab); });
            // The focus does come from the keyboard here, so the missing ring is due to the
            // component alone. The check also demands that the ring of `shaped` has gone.
            EXPECT_TRUE(window.focusSettledOn(window.plain, false));
            EXPECT_FALSE(window.plain.hasFocusOutline());
        });
}

// A 20 x 20 control at screen (100, 100): outline window (96, 96, 28, 28) holding a 2-unit ring on
// the rectangle (1, 1, 26, 26) with corner radius 7, in the theme's focus colour.
TEST(FocusRing, RingSurroundsTheControlAndItsShape)
{
    if (!brivane::testing::canOpenWindows())
        GTEST_SKIP() << "needs a display";

    brivane::testing::runUndisturbed(
        [&]
        {
            LookAndFeel look;
            FocusWindow window(look);
            ASSERT_TRUE(window.open());
            const auto focus = look.currentTheme->focus;

            window.holdKeyboard();
            // Focus taken in code has no press before it, so the tracker counts it as the
            // keyboard's and the ring shows.
            window.ringed.grabKeyboardFocus();
            ASSERT_TRUE(window.focusSettledOn(window.ringed, true));
            auto* outline = window.outlineOf(window.ringed);
            // The window reaches 4 units beyond each side: 100 - 4 = 96 and 20 + 2 x 4 = 28.
            EXPECT_EQ(outline->getScreenBounds(), juce::Rectangle<int>(96, 96, 28, 28));

            // The snapshot is painted into an image at scale 1, so a pixel is one unit and the
            // screen's contents play no part.
            const auto ring = outline->createComponentSnapshot(outline->getLocalBounds());
            // An aid for looking at the ring: with the variable set, the picture is written to
            // that path enlarged eight times, to 224 x 224. The checks do not use it.
            if (const auto* target = std::getenv("OMBRA_FOCUS_RING_PNG"))
            {
                juce::File file(target);
                // JUCE's file stream appends to an existing file, so an earlier picture has to go
                // first.
                file.deleteFile();
                juce::FileOutputStream out(file);
                juce::PNGImageFormat().writeImageToStream(
                    ring.rescaled(28 * 8, 28 * 8, juce::Graphics::lowResamplingQuality), out);
            }

            // The band covers units 0 and 1 of each side at mid-edge, nothing further in.
            for (const auto& p : {juce::Point<int>(0, 14), juce::Point<int>(1, 14), juce::Point<int>(14, 0),
                                  juce::Point<int>(14, 1), juce::Point<int>(26, 14), juce::Point<int>(27, 14),
                                  juce::Point<int>(14, 26), juce::Point<int>(14, 27)})
                EXPECT_EQ(ring.getPixelAt(p.x, p.y), focus) << p.toString();
            // The rectangle's sides lie at 1 and 27, and a stroke of 2 covers one unit to either
            // side: 0 to 2 and 26 to 28. Pixels 2 and 25 are therefore the first clear ones.
            for (const auto& p : {juce::Point<int>(2, 14), juce::Point<int>(3, 14), juce::Point<int>(14, 14),
                                  juce::Point<int>(25, 14), juce::Point<int>(14, 3)})
                EXPECT_EQ(alphaAt(ring, p.x, p.y), 0) << p.toString();

            // Corners rounded by 7 (the control's 4 plus 3): the corner pixels stay clear while the
            // straight edge is fully covered from 1 + 1.6 x 7 units on.
            EXPECT_LT(alphaAt(ring, 0, 0), 10);
            EXPECT_LT(alphaAt(ring, 1, 1), 40);
            // 1 + 1.6 x 7 = 12.2, so row 13 is the first that lies wholly on the straight part.
            EXPECT_EQ(ring.getPixelAt(0, 13), focus);

            // The whole picture, against the ring drawn from those numbers.
            juce::Image expected(juce::Image::ARGB, 28, 28, true);
            {
                // Lives in its own block so that drawing has ended before the pixels are read.
                juce::Graphics g(expected);
                const juce::Point<float> size{26.0f, 26.0f};
                g.setColour(focus);
                g.strokePath(brivane::makeSmoothRoundedRect({1.0f, 1.0f}, size, 7.0f,
                                                            brivane::cornerSmoothing(size, 7.0f)),
                             juce::PathStrokeType(2.0f));
            }
            // Counting gives one failure with a total in place of up to 784 separate ones.
            int differing = 0;
            for (int y = 0; y < 28; ++y)
                for (int x = 0; x < 28; ++x)
                    differing += ring.getPixelAt(x, y) != expected.getPixelAt(x, y) ? 1 : 0;
            EXPECT_EQ(differing, 0);

            // A declared shape (2, 3, 10, 8) with radius 1: the window reaches 4 units beyond it.
            window.holdKeyboard();
            window.shaped.grabKeyboardFocus();
            ASSERT_TRUE(window.focusSettledOn(window.shaped, true));
            // The origin is window + control + shape - margin, (238, 149), and the size is 10 + 8
            // by 8 + 8.
            EXPECT_EQ(window.outlineOf(window.shaped)->getScreenBounds(),
                      juce::Rectangle<int>(90 + 150 + 2 - 4, 90 + 60 + 3 - 4, 18, 16));
            const auto shapedRing = window.outlineOf(window.shaped)->createComponentSnapshot({0, 0, 18, 16});
            // Middle of the left side, then the middle of the bottom side, and last a pixel at the
            // shape's own left edge, where the band has long ended.
            EXPECT_EQ(shapedRing.getPixelAt(0, 8), focus);
            EXPECT_EQ(shapedRing.getPixelAt(9, 15), focus);
            EXPECT_EQ(alphaAt(shapedRing, 4, 8), 0);
        });
}

// A control that draws its own focus mark and does not repaint itself when focus comes or goes:
// the tracker repaints both the control that gains and the one that loses the focus, so the mark
// leaves the old control as the focus moves on. Windows of other test programs on the shared
// display make the server repaint this one now and then; a bystander that never takes the focus
// tells such a move apart, which is then tried again.
TEST(FocusTracker, RepaintsTheControlThatLostTheFocus)
{
    if (!brivane::testing::canOpenWindows())
        GTEST_SKIP() << "needs a display";

    // `markShown` holds what the last paint drew, not who has the focus now, so a control that was
    // not repainted keeps a stale true. That is what makes a missing repaint visible.
    struct Marked : juce::Component
    {
        explicit Marked(bool focusable) { setWantsKeyboardFocus(focusable); }
        void paint(juce::Graphics& g) override
        {
            ++paints;
            markShown = hasKeyboardFocus(false);
            g.fillAll(markShown ? juce::Colours::orange : juce::Colours::grey);
        }
        bool markShown = false;
        int paints = 0;
    };

    LookAndFeel look;
    brivane::testing::runUndisturbed(
        [&]
        {
            DesktopWindow window({90, 90, 260, 60}, &look);
            // Only the first two can take the focus, so Tab leads from `first` to `second` and the
            // bystander has no reason to be painted.
            Marked first(true), second(true), bystander(false);
            first.setBounds(10, 10, 40, 40);
            second.setBounds(60, 10, 40, 40);
            bystander.setBounds(210, 10, 40, 40);
            for (auto* c : {&first, &second, &bystander})
                window.addAndMakeVisible(c);
            ASSERT_TRUE(window.open());

            // Tries up to eight times within the one window. From the second try on, the focus
            // first travels back from `second`, which has to lose its mark before the try can go
            // on.
            for (int attempt = 1;; ++attempt)
            {
                first.grabKeyboardFocus();
                ASSERT_TRUE(pumpUntil([&] { return first.markShown && !second.markShown; }))
                    << "the first control shows its mark";
                // Lets paints still under way finish, so that they are not counted against the
                // bystander below.
                pumpFor(50);

                bystander.paints = 0;
                window.holdKeyboard();
                window.press(juce::KeyPress(juce::KeyPress::tabKey));
                ASSERT_TRUE(pumpUntil([&] { return second.markShown; }))
                    << "the focus moves on by the keyboard";
                // No assertion on this wait: whether the mark went is judged below, once the
                // bystander shows that the try was undisturbed.
                pumpUntil([&] { return !first.markShown; }, 300);
                pumpFor(50);
                if (bystander.paints != 0 && attempt < 8)
                    continue; // the whole window was painted again: no telling who asked
                // Fails only on the eighth try, as earlier ones with a nonzero count have started
                // over.
                EXPECT_EQ(bystander.paints, 0) << "other windows kept the server repainting this one";
                EXPECT_FALSE(first.markShown) << "the control that lost the focus was painted again";
                break;
            }
        });
}

TEST(FocusRing, AControlOnTheDesktopGetsAWindowButNoRing)
{
    if (!brivane::testing::canOpenWindows())
        GTEST_SKIP() << "needs a display";

    // No DesktopWindow is built here to wait for the keyboard's turn, so the test takes the lock
    // itself and holds it to its end.
    const juce::InterProcessLock::ScopedLockType turn(DesktopWindow::keyboardTurns());
    LookAndFeel look;
    juce::TextButton loose{"Loose"};
    loose.setLookAndFeel(&look);
    loose.setBounds(400, 300, 60, 24);
    auto& desktop = juce::Desktop::getInstance();
    // Other windows may already be on the desktop, so the test counts from here: one more for the
    // control and one for its outline make `before + 2`.
    const int before = desktop.getNumComponents();
    loose.addToDesktop(0);
    loose.setVisible(true);
    ASSERT_TRUE(pumpUntil(
        [&]
        {
            if (!loose.getPeer()->isFocused())
                loose.getPeer()->grabFocus();
            return loose.getPeer()->isFocused();
        }));
    loose.grabKeyboardFocus();
    ASSERT_TRUE(pumpUntil([&] { return desktop.getNumComponents() == before + 2; }));

    // The outline is found by its place: the control's (400, 300, 60, 24) widened by 4 on every
    // side is (396, 296, 68, 32).
    juce::Component* outline = nullptr;
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent(i);
            c != &loose && c->getScreenBounds() == juce::Rectangle<int>(396, 296, 68, 32))
            outline = c;
    ASSERT_NE(outline, nullptr);

    const auto picture = outline->createComponentSnapshot(outline->getLocalBounds());
    // Counts any pixel that is not fully transparent, so even a faint trace of a ring would fail.
    int ink = 0;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            ink += alphaAt(picture, x, y) != 0 ? 1 : 0;
    EXPECT_EQ(ink, 0);

    loose.removeFromDesktop();
    loose.setLookAndFeel(nullptr);
}

// The look and feel takes its tracker off the desktop: focus and mouse events after it is gone
// must reach no freed listener (the sanitizer build reports any call into it).
TEST(FocusTracker, DesktopHoldsNoListenerOnceTheLookAndFeelIsGone)
{
    if (!brivane::testing::canOpenWindows())
        GTEST_SKIP() << "needs a display";

    brivane::testing::runUndisturbed(
        [&]
        {
            // Shows that the desktop really sent events after the look was gone; without that,
            // silence from the old tracker would prove nothing.
            struct Counting : juce::FocusChangeListener, juce::MouseListener
            {
                void globalFocusChanged(juce::Component*) override { ++focusCalls; }
                void mouseDown(const juce::MouseEvent&) override { ++mouseCalls; }
                int focusCalls = 0;
                int mouseCalls = 0;
            } counting;

            juce::TextButton first{"1"}, second{"2"};
            DesktopWindow window({90, 90, 200, 100}, nullptr);
            first.setBounds(10, 10, 60, 24);
            second.setBounds(100, 10, 60, 24);
            window.addAndMakeVisible(first);
            window.addAndMakeVisible(second);
            ASSERT_TRUE(window.open());

            {
                auto look = std::make_unique<LookAndFeel>();
                window.setLookAndFeel(look.get());
                // Gives the tracker a press and a focus change to handle while it is alive, before
                // it is taken away.
                window.click(first);
                pumpUntil([&] { return first.hasKeyboardFocus(false); });
                pumpFor(30);
                // The window has to let go of the look before the end of this block destroys it.
                window.setLookAndFeel(nullptr);
            }

            auto& desktop = juce::Desktop::getInstance();
            desktop.addFocusChangeListener(&counting);
            desktop.addGlobalMouseListener(&counting);
            // Each change is sent on its own, as focus callbacks of one round are merged.
            window.holdKeyboard();
            window.press(juce::KeyPress(juce::KeyPress::tabKey));
            pumpUntil([&] { return counting.focusCalls >= 1; });
            window.holdKeyboard();
            // The focus is on `second` after the Tab, so this click supplies both the second focus
            // change and the mouse press that are waited for.
            window.click(first);
            pumpUntil([&] { return counting.focusCalls >= 2 && counting.mouseCalls >= 1; });
            // The desktop keeps plain pointers to its listeners, so both have to be removed before
            // `counting` goes out of scope.
            desktop.removeFocusChangeListener(&counting);
            desktop.removeGlobalMouseListener(&counting);

            // At least, not exactly: taking the keyboard back can add focus changes of its own.
            EXPECT_GE(counting.focusCalls, 2);
            EXPECT_GE(counting.mouseCalls, 1);
        });
}

// Plain Space is consumed whatever the origin, even none, but clicks only an enabled button; with
// Shift or Command it passes on. Return never clicks, and `swallowReturn` alone decides whether it
// is consumed, with or without Command. Other keys pass on.
TEST(FocusedButtonKeys, SpaceClicksReturnIsLetThroughOrSwallowed)
{
    struct Target
    {
        juce::TextButton button;
        int clicks = 0;
    };

    const auto shift = juce::ModifierKeys::shiftModifier;
    const auto command = juce::ModifierKeys::commandModifier;
    enum Origin
    {
        enabledButton,
        disabledButton,
        insideDisabledParent,
        notAButton,
        nothing
    };
    // `consumed` is the expected result of keyPressed(), where true stops JUCE from offering the
    // key to anyone else; `clicks` is counted separately, as a key can be consumed without a
    // click.
    const struct
    {
        juce::KeyPress key;
        Origin origin;
        bool swallowReturn;
        bool consumed;
        int clicks;
    } cases[] = {
        {juce::KeyPress(juce::KeyPress::spaceKey), enabledButton, false, true, 1},
        {juce::KeyPress(juce::KeyPress::spaceKey), enabledButton, true, true, 1},
        {juce::KeyPress(juce::KeyPress::spaceKey, shift, 0), enabledButton, true, false, 0},
        {juce::KeyPress(juce::KeyPress::spaceKey, command, 0), enabledButton, false, false, 0},
        {juce::KeyPress(juce::KeyPress::spaceKey), disabledButton, false, true, 0},
        {juce::KeyPress(juce::KeyPress::spaceKey), insideDisabledParent, false, true, 0},
        {juce::KeyPress(juce::KeyPress::spaceKey), notAButton, false, true, 0},
        {juce::KeyPress(juce::KeyPress::spaceKey), nothing, false, true, 0},
        {juce::KeyPress(juce::KeyPress::returnKey), enabledButton, false, false, 0},
        {juce::KeyPress(juce::KeyPress::returnKey), enabledButton, true, true, 0},
        {juce::KeyPress(juce::KeyPress::returnKey, command, 0), enabledButton, true, true, 0},
        {juce::KeyPress(juce::KeyPress::returnKey, shift, 0), enabledButton, false, false, 0},
        {juce::KeyPress(juce::KeyPress::escapeKey), enabledButton, true, false, 0},
        {juce::KeyPress('a'), enabledButton, true, false, 0},
    };

    for (const auto& c : cases)
    {
        juce::Component parent, other;
        Target target;
        target.button.onClick = [&] { ++target.clicks; };
        parent.addAndMakeVisible(target.button);
        target.button.setEnabled(c.origin != disabledButton);
        // Here the button's own flag stays on, but JUCE treats a component as disabled when a
        // parent is, so it must not click either.
        parent.setEnabled(c.origin != insideDisabledParent);

        juce::Component* origin = c.origin == notAButton ? &other
                                  : c.origin == nothing  ? nullptr
                                                         : &target.button;
        auto& keys = c.swallowReturn ? FocusedButtonKeys::swallowingReturn()
                                     : FocusedButtonKeys::lettingReturnThrough();
        EXPECT_EQ(keys.keyPressed(c.key, origin), c.consumed)
            << c.key.getTextDescription() << " " << (int)c.origin;

        // JUCE delivers the click asynchronously.
        pumpFor(20);
        // Checked after the wait for the cases expecting 0 as well, since an unwanted click would
        // also arrive late.
        EXPECT_EQ(target.clicks, c.clicks) << c.key.getTextDescription() << " " << (int)c.origin;
    }
}
