#pragma once

#include <juce_graphics/juce_graphics.h>

#include <deque>
#include <functional>
#include <vector>

namespace brivane::knobs
{
// Rendered images by key, at most `capacity` of them; a full cache drops its oldest entry
// for a new one. Message thread only: no lock.
template <typename Key> class ImageFifo
{
public:
    explicit ImageFifo(size_t capacityToUse) : capacity(capacityToUse) {}

    const juce::Image* find(const Key& key) const
    {
        for (const auto& entry : entries)
            if (entry.key == key)
                return &entry.image;
        return nullptr;
    }

    const juce::Image& add(Key key, juce::Image image)
    {
        if (entries.size() >= capacity)
            entries.pop_front();
        entries.push_back({std::move(key), std::move(image)});
        ++renders;
        return entries.back().image;
    }

    size_t size() const { return entries.size(); }
    size_t limit() const { return capacity; }
    // Entries ever added: each one was a miss that rendered an image.
    size_t added() const { return renders; }

private:
    struct Entry
    {
        Key key;
        juce::Image image;
    };
    std::deque<Entry> entries;
    const size_t capacity;
    size_t renders = 0;
};

struct MetalCapKey
{
    float radius;
    float centreX; // the knob centre inside the image, in component units
    float centreY;
    float scale;
    bool operator==(const MetalCapKey&) const = default;
};

// Process-wide, made on first use, kept until the process ends.
ImageFifo<std::vector<float>>& paintingCache(); // 256 entries
ImageFifo<MetalCapKey>& metalCapCache();        // 64 entries

// The physical pixel scale when it is a whole number, so that a cached image is blitted
// pixel for pixel; 0 when it is not (or is not a usable number) and nothing may be cached.
float wholePixelScale(const juce::Graphics& g);

// The value truncated to an int, held at the ends of int's range (a broken size must not overflow).
int clampedInt(double v);

// Cached images are at most this many pixels a side; larger areas are painted directly: a knob
// never needs one, and a broken size must not allocate gigabytes.
constexpr int largestCachedSide = 8192;

// What the painter paints, rendered at `scale` into a new image of the given pixel size with
// the area's top left (component units) at its origin; invalid when it would have no pixels.
juce::Image renderAtScale(double pixelWidth, double pixelHeight, float scale, juce::Point<float> areaOrigin,
                          const std::function<void(juce::Graphics&)>& painter);

// Draws such an image back at its area's top left, one image pixel per physical pixel, at full
// opacity: the image carries its own alpha.
void blitAtScale(juce::Graphics& g, const juce::Image& image, float scale, juce::Point<float> areaOrigin);

// Draws what the painter paints into the area (origin, size). At a whole-number scale the
// painting is rendered once per key, area offset and scale into an image and blitted after.
void drawWithImageCache(juce::Graphics& g, std::vector<float> key,
                        const std::function<void(juce::Graphics&)>& painter, juce::Point<float> origin,
                        juce::Point<float> size);

// A colour as two exactly representable key elements (a float holds only 24 bits).
void appendColour(std::vector<float>& key, juce::Colour colour);
} // namespace brivane::knobs
