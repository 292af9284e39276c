#include "look/DesktopWindow.h"
#include "look/RealWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
// JUCE's GUI support for the whole run; its shutdown deletes the icon and digit-width caches.
class GuiEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        brivane::testing::prepareWindowManagerAtoms();
        brivane::testing::tolerateErrorsAboutOtherWindows();
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override { gui.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

[[maybe_unused]] auto* const environment = testing::AddGlobalTestEnvironment(new GuiEnvironment);
} // namespace
