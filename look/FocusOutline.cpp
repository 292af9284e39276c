#include "look/FocusOutline.h"

#include <cmath>
#include <limits>

namespace brivane
{
namespace
{
const juce::Identifier focusShapeId{"focusShape"};

// Beyond any screen: a shape this far out is a mistake, not a place to draw.
constexpr float largestShapeCoordinate = 1.0e6f;

bool usableNumber(const juce::var& v, float& out)
{
    if (!(v.isInt() || v.isInt64() || v.isDouble()))
        return false;
    out = static_cast<float>(static_cast<double>(v));
    return std::isfinite(out) && std::abs(out) <= largestShapeCoordinate;
}

// Whole screen pixels that cover the area, saturated at the ends of int's range.
juce::Rectangle<int> enclosingPixels(juce::Rectangle<float> area)
{
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();

    const auto edge = [&](double v, bool down)
    {
        const auto whole = down ? std::floor(v) : std::ceil(v);
        if (!(whole > lowest))
            return static_cast<juce::int64>(lowest);
        if (!(whole < highest + 1.0))
            return static_cast<juce::int64>(highest);
        return static_cast<juce::int64>(whole);
    };

    const auto left = edge(area.getX(), true);
    const auto top = edge(area.getY(), true);
    const auto right = edge((double)area.getX() + area.getWidth(), false);
    const auto bottom = edge((double)area.getY() + area.getHeight(), false);
    const auto span = [&](juce::int64 from, juce::int64 to)
    { return static_cast<int>(juce::jlimit<juce::int64>(0, (juce::int64)highest, to - from)); };

    return {static_cast<int>(left), static_cast<int>(top), span(left, right), span(top, bottom)};
}
} // namespace

FocusShape focusShapeBounds(const juce::Component& component)
{
    const FocusShape fallback{component.getLocalBounds().toFloat(), 4.0f};

    const auto* values = component.getProperties()[focusShapeId].getArray();
    if (values == nullptr || values->size() != 5)
        return fallback;

    float v[5];
    for (int i = 0; i < 5; ++i)
        if (!usableNumber(values->getReference(i), v[i]))
            return fallback;

    if (v[2] < 0.0f || v[3] < 0.0f || v[4] < 0.0f)
        return fallback;

    return {{v[0], v[1], v[2], v[3]}, v[4]};
}

LookAndFeel::FocusTracker::~FocusTracker()
{
    auto& desktop = juce::Desktop::getInstance();
    desktop.removeFocusChangeListener(this);
    desktop.removeGlobalMouseListener(this);
}

void LookAndFeel::FocusTracker::mouseDown(const juce::MouseEvent& event)
{
    pressed = event.eventComponent;
}

void LookAndFeel::FocusTracker::globalFocusChanged(juce::Component* f)
{
    // A click remembered by a component that has gone since still counts as a click.
    if (pressed.get() != nullptr || pressed.wasObjectDeleted())
    {
        if (f == nullptr)
        {
            keyboardFocus = false;
        }
        else
        {
            auto* p = pressed.get();
            keyboardFocus = !(p != nullptr && (p == f || f->isParentOf(p)));
        }
        pressed = nullptr;
    }
    else
    {
        keyboardFocus = f != nullptr;
    }

    if (f != nullptr &&
        (dynamic_cast<juce::Button*>(f) != nullptr || dynamic_cast<juce::ComboBox*>(f) != nullptr ||
         dynamic_cast<juce::Slider*>(f) != nullptr || f->getProperties().contains(focusShapeId)))
        f->setHasFocusOutline(true);

    if (auto* previous = focused.get())
        previous->repaint();

    if (f == nullptr)
    {
        focused = nullptr;
    }
    else
    {
        f->repaint();
        focused = f;
    }
}

std::unique_ptr<juce::FocusOutline> LookAndFeel::createFocusOutlineForComponent(juce::Component&)
{
    // The outline window of a focused control: a 2-unit ring in the theme's focus colour, 2 to 4
    // units outside the control's focus shape and concentric with its corners.
    class Ring : public juce::FocusOutline::OutlineWindowProperties
    {
    public:
        ~Ring() override = default;

        juce::Rectangle<int> getOutlineBounds(juce::Component& focusedComponent) override
        {
            target = &focusedComponent;
            const auto shape = focusShapeBounds(focusedComponent);
            const auto onScreen = focusedComponent.localAreaToGlobal(shape.area);
            bounds = enclosingPixels({onScreen.getX() - 4.0f, onScreen.getY() - 4.0f,
                                      onScreen.getWidth() + 8.0f, onScreen.getHeight() + 8.0f});
            return bounds;
        }

        void drawOutline(juce::Graphics& g, int, int) override
        {
            auto* control = target.get();
            if (control == nullptr)
                return;
            auto* parent = control->getParentComponent();
            if (parent == nullptr)
                return;

            const auto shape = focusShapeBounds(*control);
            const auto window = parent->getLocalArea(nullptr, bounds.toFloat());
            const auto shapeInParent = parent->getLocalArea(control, shape.area);
            const auto origin = shapeInParent.getPosition() - window.getPosition();

            const juce::Point<float> position{origin.x - 3.0f, origin.y - 3.0f};
            const juce::Point<float> size{juce::jmax(shape.area.getWidth() + 6.0f, 0.0f),
                                          juce::jmax(shape.area.getHeight() + 6.0f, 0.0f)};
            const auto radius = shape.radius + 3.0f;

            g.setColour(themeFor(*control)->focus);
            g.strokePath(makeSmoothRoundedRect(position, size, radius, cornerSmoothing(size, radius)),
                         juce::PathStrokeType(2.0f));
        }

    private:
        juce::WeakReference<juce::Component> target;
        juce::Rectangle<int> bounds;
    };

    if (focusTracker == nullptr || !focusTracker->isKeyboardFocus())
        return nullptr;
    return std::make_unique<juce::FocusOutline>(std::make_unique<Ring>());
}

bool FocusedButtonKeys::keyPressed(const juce::KeyPress& key, juce::Component* originatingComponent)
{
    if (!key.getModifiers().isAnyModifierKeyDown() && key.isKeyCode(juce::KeyPress::spaceKey))
    {
        // Consumed even when nothing is clicked, so the space never reaches the window.
        if (auto* button = dynamic_cast<juce::Button*>(originatingComponent);
            button != nullptr && button->isEnabled())
            button->triggerClick();
        return true;
    }

    return swallowReturn && key.isKeyCode(juce::KeyPress::returnKey);
}

FocusedButtonKeys& FocusedButtonKeys::lettingReturnThrough()
{
    static auto* const keys = new FocusedButtonKeys(false);
    return *keys;
}

FocusedButtonKeys& FocusedButtonKeys::swallowingReturn()
{
    static auto* const keys = new FocusedButtonKeys(true);
    return *keys;
}
} // namespace brivane
