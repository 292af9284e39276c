#include "look/KnobImageCache.h"

#include <cmath>
#include <limits>

namespace brivane::knobs
{
namespace
{
bool allFinite(const std::vector<float>& values)
{
    for (auto v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}
} // namespace

ImageFifo<std::vector<float>>& paintingCache()
{
    static ImageFifo<std::vector<float>> cache(256);
    return cache;
}

ImageFifo<MetalCapKey>& metalCapCache()
{
    static ImageFifo<MetalCapKey> cache(64);
    return cache;
}

int clampedInt(double v)
{
    return (int)juce::jlimit((double)std::numeric_limits<int>::min(), (double)std::numeric_limits<int>::max(),
                             v);
}

float wholePixelScale(const juce::Graphics& g)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (!std::isfinite(scale) || scale < 1.0f || std::round(scale) != scale)
        return 0.0f;
    return scale;
}

void appendColour(std::vector<float>& key, juce::Colour colour)
{
    const auto argb = colour.getARGB();
    key.push_back((float)(argb >> 16));
    key.push_back((float)(argb & 0xffffu));
}

void drawWithImageCache(juce::Graphics& g, std::vector<float> key,
                        const std::function<void(juce::Graphics&)>& painter, juce::Point<float> origin,
                        juce::Point<float> size)
{
    const float scale = wholePixelScale(g);
    const bool finiteArea =
        std::isfinite(origin.x) && std::isfinite(origin.y) && std::isfinite(size.x) && std::isfinite(size.y);
    if (scale == 0.0f || !finiteArea)
    {
        painter(g);
        return;
    }

    const float fx = std::floor(origin.x);
    const float fy = std::floor(origin.y);
    const int width = clampedInt((double)std::ceil(origin.x + size.x) - (double)fx);
    const int height = clampedInt((double)std::ceil(origin.y + size.y) - (double)fy);
    const double pixelWidth = std::nearbyint((double)width * scale);
    const double pixelHeight = std::nearbyint((double)height * scale);
    if (pixelWidth > largestCachedSide || pixelHeight > largestCachedSide)
    {
        painter(g);
        return;
    }

    key.push_back(origin.x - fx);
    key.push_back(origin.y - fy);
    key.push_back((float)width);
    key.push_back((float)height);
    key.push_back(scale);
    if (!allFinite(key)) // NaN never equals itself: such a key would only fill the cache
    {
        painter(g);
        return;
    }

    auto& cache = paintingCache();
    const auto* image = cache.find(key);
    if (image == nullptr)
        image = &cache.add(std::move(key), renderAtScale(pixelWidth, pixelHeight, scale, {fx, fy}, painter));
    blitAtScale(g, *image, scale, {fx, fy});
}

juce::Image renderAtScale(double pixelWidth, double pixelHeight, float scale, juce::Point<float> areaOrigin,
                          const std::function<void(juce::Graphics&)>& painter)
{
    if (pixelWidth < 1.0 || pixelHeight < 1.0)
        return {};
    juce::Image rendered(juce::Image::ARGB, (int)pixelWidth, (int)pixelHeight, true);
    juce::Graphics imageGraphics(rendered);
    imageGraphics.addTransform(
        juce::AffineTransform::translation(-areaOrigin.x, -areaOrigin.y).scaled(scale));
    painter(imageGraphics);
    return rendered;
}

void blitAtScale(juce::Graphics& g, const juce::Image& image, float scale, juce::Point<float> areaOrigin)
{
    if (!image.isValid() || g.isClipEmpty())
        return;
    juce::Graphics::ScopedSaveState state(g);
    g.setOpacity(1.0f);
    g.drawImageTransformed(
        image, juce::AffineTransform(1.0f / scale, 0.0f, areaOrigin.x, 0.0f, 1.0f / scale, areaOrigin.y));
}
} // namespace brivane::knobs
