// Time to draw one rotary knob: the plain knob blitted from its cached images at display
// scale 2, painted directly at 1.5 (nothing is cached there), and the metal cap the same way.
// Part of look_bench.
#include "look/LookAndFeel.h"

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
void drawKnob(benchmark::State& state, float scale, const char* property,
              juce::Image::PixelFormat format = juce::Image::RGB)
{
    brivane::LookAndFeel lookAndFeel;
    juce::Slider slider(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    const int side = (int)state.range(0);
    slider.getProperties().clear();
    if (property != nullptr)
        slider.getProperties().set(property, true);
    slider.setBounds(0, 0, side, side);
    juce::Image image(format, (int)std::lround((float)side * scale), (int)std::lround((float)side * scale),
                      true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    float position = 0.0f;
    for (auto _ : state)
    {
        lookAndFeel.drawRotarySlider(g, 0, 0, side, side, position, -2.4f, 2.4f, slider);
        position = position > 0.99f ? 0.0f : position + 0.01f;
    }
    benchmark::DoNotOptimize(image.getPixelAt(side / 2, side / 2));
}

void plainCachedAtScale2(benchmark::State& state)
{
    drawKnob(state, 2.0f, nullptr);
}
void plainUncachedAtScale1_5(benchmark::State& state)
{
    drawKnob(state, 1.5f, nullptr);
}
// The same knob painted directly at a scale a hair above 2: what the cache saves at scale 2.
void plainUncachedAtScale2(benchmark::State& state)
{
    drawKnob(state, std::nextafter(std::nextafter(2.0f, 3.0f), 3.0f), nullptr);
}
void plainCachedAtScale2IntoArgb(benchmark::State& state)
{
    drawKnob(state, 2.0f, nullptr, juce::Image::ARGB);
}
void metalCapCachedAtScale2(benchmark::State& state)
{
    drawKnob(state, 2.0f, "metalCap");
}
void metalCapUncachedAtScale1_5(benchmark::State& state)
{
    drawKnob(state, 1.5f, "metalCap");
}
} // namespace

BENCHMARK(plainCachedAtScale2)->Arg(48)->Arg(120)->Unit(benchmark::kMicrosecond);
BENCHMARK(plainUncachedAtScale1_5)->Arg(48)->Arg(120)->Unit(benchmark::kMicrosecond);
BENCHMARK(plainUncachedAtScale2)->Arg(48)->Arg(120)->Unit(benchmark::kMicrosecond);
BENCHMARK(plainCachedAtScale2IntoArgb)->Arg(48)->Arg(120)->Unit(benchmark::kMicrosecond);
BENCHMARK(metalCapCachedAtScale2)->Arg(48)->Arg(120)->Unit(benchmark::kMicrosecond);
BENCHMARK(metalCapUncachedAtScale1_5)->Arg(48)->Arg(120)->Unit(benchmark::kMicrosecond);
