// libFuzzer target for the saved-state reader. Built only with clang (see StateFuzzer.cmake);
// not part of the test run. The first input byte picks whether the rest is a whole state block
// or the XML text that gets wrapped into one, so both layers are reached quickly.
#include "plugin/OmbrathanePlugin.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static brivane::OmbrathanePlugin plugin;
    if (size == 0)
        return 0;

    std::vector<uint8_t> block;
    if (data[0] & 1)
    {
        const auto textSize = (uint32_t)(size - 1);
        block.resize(8 + textSize + 1);
        const uint32_t magic = 0x21324356;
        std::memcpy(block.data(), &magic, 4);
        std::memcpy(block.data() + 4, &textSize, 4);
        std::memcpy(block.data() + 8, data + 1, textSize);
    }
    else
    {
        block.assign(data + 1, data + size);
    }

    plugin.setStateInformation(block.data(), (int)block.size());

    if (plugin.getSeed() == 0)
        std::abort();
    for (auto& entry : plugin.parameterTable)
    {
        const auto value = entry.parameter->convertFrom0to1(entry.parameter->getValue());
        const auto& range = entry.parameter->getNormalisableRange();
        if (!std::isfinite(value) || value < range.start || value > range.end)
            std::abort();
    }
    return 0;
}
