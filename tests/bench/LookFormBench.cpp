// Painting a small form of plain JUCE controls (button, combo box, label, linear slider) with the
// look and feel into an image at display scale 1 and 2.
#include "look/LookAndFeel.h"

#include <benchmark/benchmark.h>

namespace
{
struct Form : juce::Component
{
    Form()
    {
        setBounds(0, 0, 320, 150);
        for (auto* c : std::initializer_list<juce::Component*>{&button, &combo, &label, &slider})
            addAndMakeVisible(c);
        button.setBounds(10, 10, 140, 26);
        combo.setBounds(170, 10, 140, 26);
        combo.addItemList({"Left / Right", "Linked", "Lateral / Vertical"}, 1);
        combo.setSelectedId(2, juce::dontSendNotification);
        label.setBounds(10, 50, 300, 24);
        label.getProperties().set("tabularDigits", true);
        slider.setBounds(10, 90, 300, 40);
        slider.setRange(0.0, 10.0, 1.0);
        slider.setValue(4.0, juce::dontSendNotification);
        slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(findColour(juce::ResizableWindow::backgroundColourId));
    }

    juce::TextButton button{"Lateral / Vertical"};
    juce::ComboBox combo;
    juce::Label label{{}, "Threshold 5.0 dB"};
    juce::Slider slider;
};

void paintForm(benchmark::State& state)
{
    const auto scale = (float)state.range(0);
    brivane::LookAndFeel look;
    Form form;
    form.setLookAndFeel(&look);
    // The grid scale comes from the component's transform, the drawing scale from the context.
    form.setTransform(juce::AffineTransform::scale(scale));

    juce::Image image(juce::Image::ARGB, (int)(320 * scale), (int)(150 * scale), true);
    for (auto _ : state)
    {
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        form.paintEntireComponent(g, false);
        benchmark::DoNotOptimize(image.getPixelAt(10, 10));
    }
    state.counters["paints/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    form.setLookAndFeel(nullptr);
}
BENCHMARK(paintForm)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// Each control of the form alone (0 button, 1 combo box, 2 label, 3 tabular label, 4 slider), to
// see where the time of the form goes.
void paintControl(benchmark::State& state)
{
    const auto which = (int)state.range(0);
    const auto scale = (float)state.range(1);
    brivane::LookAndFeel look;
    Form form;
    form.label.getProperties().set("tabularDigits", which == 3);
    juce::Component* controls[] = {&form.button, &form.combo, &form.label, &form.label, &form.slider};
    auto& control = *controls[which];
    form.setLookAndFeel(&look);
    form.setTransform(juce::AffineTransform::scale(scale));

    juce::Image image(juce::Image::ARGB, (int)((float)control.getWidth() * scale),
                      (int)((float)control.getHeight() * scale), true);
    for (auto _ : state)
    {
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        control.paintEntireComponent(g, false);
        benchmark::DoNotOptimize(image.getPixelAt(0, 0));
    }
    form.setLookAndFeel(nullptr);
}
BENCHMARK(paintControl)->ArgsProduct({{0, 1, 2, 3, 4}, {1, 2}})->Unit(benchmark::kMicrosecond);
} // namespace
