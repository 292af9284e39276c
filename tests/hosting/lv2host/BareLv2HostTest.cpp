// A host of its own, as small as LV2 allows and with no JUCE in it: it loads the built plug-in
// with dlopen and instantiates it the way hosts outside JUCE do, giving the block length in the
// type and width each of them uses.

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Gives each URI a number in order of first request, starting at 1, because LV2 keeps 0 for "no
// URID". The feature points at map and map points back at this object, so the object has to stay
// where it was built.
class UridMap
{
public:
    UridMap() : feature{LV2_URID__map, &map} {}

    LV2_URID operator()(const char* uri)
    {
        const std::lock_guard lock(mutex);
        // The size is read before the insertion, so the first URI gets 1 and the second 2. For a
        // URI already known, try_emplace changes nothing and the old id comes back, which keeps
        // ids stable for the life of the map.
        auto [it, added] = ids.try_emplace(uri, (LV2_URID)ids.size() + 1);
        return it->second;
    }

    // The C callback carries no state of its own: the handle passes this back in, and the lambda
    // captures nothing so that it converts to a plain function pointer.
    LV2_URID_Map map{this, [](LV2_URID_Map_Handle self, const char* uri) { return (*(UridMap*)self)(uri); }};
    const LV2_Feature feature;

private:
    std::mutex mutex; // a plug-in may map from any thread but the audio one
    std::map<std::string, LV2_URID> ids;
};

// Port indices by symbol, as the bundle's dsp.ttl lists them.
std::map<std::string, uint32_t> readPorts(const std::string& bundle)
{
    std::ifstream in(bundle + "/dsp.ttl");
    std::stringstream text;
    text << in.rdbuf();
    const std::string ttl = text.str();
    std::map<std::string, uint32_t> ports;
    // The second pattern contains )" itself, which would end a raw string with the plain
    // delimiter; hence the re delimiter.
    const std::regex index(R"(lv2:index\s+(\d+))"), symbol(R"re(lv2:symbol\s+"([^"]+)")re");
    for (size_t start = ttl.find("lv2:port ["); start != std::string::npos;)
    {
        const auto open = ttl.find('[', start);
        // A port block ends at the first closing bracket, so a port description with nested
        // brackets would be cut short there.
        const auto close = ttl.find(']', open);
        if (open == std::string::npos || close == std::string::npos)
            break;
        const auto port = ttl.substr(open, close - open);
        std::smatch i, s;
        // A port lacking either an index or a symbol is left out of the map; the test checks for
        // the symbols it needs before using them.
        if (std::regex_search(port, i, index) && std::regex_search(port, s, symbol))
            ports[s[1]] = (uint32_t)std::stoul(i[1]);
        // The list goes on only if one character and then ", [" follow the bracket. With the
        // bracket at 100 and a space at 101, the comma sits at 102 and the next search for an
        // opening bracket finds 104. Anything else ends the walk.
        start = ttl.find(", [", close) == close + 2 ? close + 2 : std::string::npos;
    }
    return ports;
}

// How a host gives the block lengths: the option's type and its value's width in bytes
// (0: no block length given at all).
struct BlockLength
{
    const char* name;
    const char* type;
    uint32_t width;
    // Whether instantiate has to return an instance; for false it has to return null.
    bool accepted;
};

// googletest finds this by argument-dependent lookup and prints the name instead of the struct's
// raw bytes.
void PrintTo(const BlockLength& b, std::ostream* os)
{
    *os << b.name;
}

// The library is loaded once for the whole suite, while the URID map, the options and their values
// belong to one test. They are members, not locals of instantiate, because the options hold
// pointers to them and the instance lives on after that call.
class BareLv2Host : public testing::TestWithParam<BlockLength>
{
protected:
    static void SetUpTestSuite()
    {
        // RTLD_NOW resolves every function at load time, so a missing symbol fails here and not in
        // the middle of a run. RTLD_LOCAL keeps the plug-in's symbols from serving libraries
        // loaded later.
        library = dlopen(OMBRA_LV2_BINARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        auto* entry = (LV2_Descriptor_Function)dlsym(library, "lv2_descriptor");
        ASSERT_NE(entry, nullptr) << "no lv2_descriptor";
        // Hosts count the index up until they get null, so these checks pin a bundle with exactly
        // one plug-in, at index 0.
        descriptor = entry(0);
        ASSERT_NE(descriptor, nullptr);
        EXPECT_STREQ(descriptor->URI, "urn:brivane:ombrathane-670");
        EXPECT_EQ(entry(1), nullptr);
    }

    static void TearDownTestSuite()
    {
        // The pointer is null when dlopen failed. The descriptor lies inside the library, so it is
        // dropped along with it.
        if (library != nullptr)
            dlclose(library);
        library = nullptr;
        descriptor = nullptr;
    }

    // The value in exactly the width the host claims, on a heap block of that size, so that a
    // wider read runs past it (AddressSanitizer reports it).
    static std::unique_ptr<std::byte[]> valueOfWidth(int64_t value, uint32_t width)
    {
        // Width 0 gives an empty block and nothing is copied into it; instantiate then adds no
        // block length options either.
        auto bytes = std::make_unique<std::byte[]>(width);
        if (width == 2)
        {
            const auto v = (int16_t)value;
            std::memcpy(bytes.get(), &v, width);
        }
        else if (width == 4)
        {
            const auto v = (int32_t)value;
            std::memcpy(bytes.get(), &v, width);
        }
        else if (width == 8)
            std::memcpy(bytes.get(), &value, width);
        return bytes;
    }

    LV2_Handle instantiate(double rate, int64_t block)
    {
        const auto& b = GetParam();
        minValue = valueOfWidth(block, b.width);
        maxValue = valueOfWidth(block, b.width);
        rateValue = (float)rate;
        options.clear();
        // With a null type the host keeps silent about block lengths, and only the sample rate and
        // the terminator remain in the list.
        if (b.type != nullptr)
        {
            const auto type = urids(b.type);
            options.push_back({LV2_OPTIONS_INSTANCE, 0, urids(LV2_BUF_SIZE__minBlockLength), b.width, type,
                               minValue.get()});
            options.push_back({LV2_OPTIONS_INSTANCE, 0, urids(LV2_BUF_SIZE__maxBlockLength), b.width, type,
                               maxValue.get()});
        }
        options.push_back({LV2_OPTIONS_INSTANCE, 0, urids("http://lv2plug.in/ns/ext/parameters#sampleRate"),
                           sizeof(float), urids(LV2_ATOM__Float), &rateValue});
        // An entry with key 0 and a null value ends the option array. No real key can be mistaken
        // for it, as the map starts at 1.
        options.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});

        // The address is taken after the last push_back, since growing the vector may move its
        // contents.
        optionsFeature = {LV2_OPTIONS__options, options.data()};
        const LV2_Feature* features[] = {&urids.feature, &optionsFeature, &boundedFeature, nullptr};
        return descriptor->instantiate(descriptor, rate, OMBRA_LV2_BUNDLE, features);
    }

    static inline void* library = nullptr;
    static inline const LV2_Descriptor* descriptor = nullptr;

    UridMap urids;
    std::unique_ptr<std::byte[]> minValue, maxValue;
    float rateValue = 0.0f;
    std::vector<LV2_Options_Option> options;
    LV2_Feature optionsFeature{};
    const LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
};

// An atom sequence port's buffer: the host empties the input and gives the output its capacity
// before every run.
struct SequenceBuffer
{
    // Atoms have to start on a 64-bit boundary, hence the alignment.
    alignas(8) std::byte bytes[16384] = {};
    LV2_Atom_Sequence* get() { return (LV2_Atom_Sequence*)bytes; }
    void asInput(LV2_URID sequence)
    {
        get()->atom = {sizeof(LV2_Atom_Sequence_Body), sequence};
        get()->body = {0, 0};
    }
    // An atom's size leaves out its own 8-byte header, so the capacity stated is 16384 - 8 = 16376
    // bytes.
    void asOutput(LV2_URID chunk) { get()->atom = {sizeof(bytes) - sizeof(LV2_Atom), chunk}; }
};

TEST_P(BareLv2Host, InstantiatesOnTheBlockLengthsItCanRead)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512, blocks = 16;
    // unique_ptr skips its deleter for null, so cleanup is not called when the plug-in refuses.
    // Otherwise it runs at the end of the test, after deactivate and before the fixture's options
    // go away.
    const std::unique_ptr<void, void (*)(LV2_Handle)> owned(instantiate(rate, block), descriptor->cleanup);
    auto* instance = owned.get();
    if (!GetParam().accepted)
    {
        EXPECT_EQ(instance, nullptr);
        return;
    }
    ASSERT_NE(instance, nullptr);

    const auto ports = readPorts(OMBRA_LV2_BUNDLE);
    // Checked up front so that the at() calls below cannot throw.
    for (const char* symbol : {"audio_in_1", "audio_in_2", "audio_out_1", "audio_out_2", "in", "out",
                               "latency", "freeWheeling", "enabled"})
        ASSERT_EQ(ports.count(symbol), 1u) << symbol;
    std::vector<float> in[2], out[2];
    for (auto* v : {&in[0], &in[1], &out[0], &out[1]})
        v->assign(block, 0.0f);
    SequenceBuffer control, notifications;
    // The latency starts at an impossible -1, so a plug-in that never writes the port fails the
    // last check.
    float latency = -1.0f, freeWheeling = 0.0f, enabled = 1.0f;
    descriptor->connect_port(instance, ports.at("audio_in_1"), in[0].data());
    descriptor->connect_port(instance, ports.at("audio_in_2"), in[1].data());
    descriptor->connect_port(instance, ports.at("audio_out_1"), out[0].data());
    descriptor->connect_port(instance, ports.at("audio_out_2"), out[1].data());
    descriptor->connect_port(instance, ports.at("in"), control.get());
    descriptor->connect_port(instance, ports.at("out"), notifications.get());
    descriptor->connect_port(instance, ports.at("latency"), &latency);
    descriptor->connect_port(instance, ports.at("freeWheeling"), &freeWheeling);
    descriptor->connect_port(instance, ports.at("enabled"), &enabled);
    descriptor->activate(instance);

    double energy = 0.0;
    bool finite = true;
    for (int n = 0; n < blocks; ++n)
    {
        for (int i = 0; i < block; ++i)
        {
            // Time counts on across blocks, which keeps both sines free of jumps at the block
            // borders.
            const auto t = (double)(n * block + i) / rate;
            in[0][(size_t)i] = (float)(0.5 * std::sin(2.0 * M_PI * 440.0 * t));
            in[1][(size_t)i] = (float)(0.3 * std::sin(2.0 * M_PI * 660.0 * t));
        }
        // Both headers are set again for each block, because the plug-in may have replaced the
        // output's capacity with the size of what it wrote.
        control.asInput(urids(LV2_ATOM__Sequence));
        notifications.asOutput(urids(LV2_ATOM__Chunk));
        descriptor->run(instance, block);
        // The next run overwrites these buffers, so each block is summed up at once.
        for (const auto& channel : out)
            for (float x : channel)
            {
                finite = finite && std::isfinite(x);
                energy += (double)x * x;
            }
    }
    descriptor->deactivate(instance);

    EXPECT_TRUE(finite);
    // The input alone holds about 8192 x 0.125 + 8192 x 0.045 = 1393, so the limit of 1 leaves
    // much room for gain changes.
    EXPECT_GT(energy, 1.0);    // it processed the tone, not silence
    EXPECT_EQ(latency, 51.0f); // the oversampling filters' delay at 48 kHz
}

// An Int passes in 4 or 8 bytes and a Long only in 8; narrower values, another type or no lengths
// at all must be refused. The names end up in the test names, so they have to be unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(Hosts, BareLv2Host,
                         testing::Values(BlockLength{"Int4Bytes", LV2_ATOM__Int, 4, true},
                                         BlockLength{"Int8Bytes", LV2_ATOM__Int, 8,
                                                     true}, // Debian 12's Audacity
                                         BlockLength{"Long", LV2_ATOM__Long, 8, true},
                                         BlockLength{"Int2Bytes", LV2_ATOM__Int, 2, false},
                                         BlockLength{"Long4Bytes", LV2_ATOM__Long, 4, false},
                                         BlockLength{"StringType", LV2_ATOM__String, 4, false},
                                         BlockLength{"NoBlockLength", nullptr, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace
