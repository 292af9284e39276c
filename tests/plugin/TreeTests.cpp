/*
 * Checks that the plugin's parameters and its stockTree agree in both directions. A write to the
 * tree reaches the matching parameter at once, through the plugin's own tree listener, whereas a
 * parameter changed from the host side waits for the next pushParametersToTree. Table rows each
 * run on a new rig, whose two listeners count what the host and the panel would be told. Those
 * counts are compared before the row's check and the closing push, so neither can disturb them.
 */
#include "PluginTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace brivane;
using namespace brivane::testing;

namespace
{
// What the host would see: gestures and value changes of every parameter.
struct HostSide : juce::AudioProcessorParameter::Listener
{
    int gesturesBegun = 0, gesturesEnded = 0, valueChanges = 0;

    void parameterValueChanged(int, float) override { ++valueChanges; }
    void parameterGestureChanged(int, bool starting) override
    {
        // The conditional yields the chosen counter itself, so the increment lands on that member.
        ++(starting ? gesturesBegun : gesturesEnded);
    }
};

// What the panel would see: every property change of the tree.
struct PanelSide : juce::ValueTree::Listener
{
    // ValueTree stays silent when a write repeats the same value in the same type. Int 1
    // overwritten by 1.0 therefore counts, and so does a change inside a sub-tree, which JUCE
    // passes up to the parent's listeners.
    int treeChanges = 0;
    void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier&) override { ++treeChanges; }
};

struct TreeRig
{
    OmbrathanePlugin plugin;
    HostSide host;
    PanelSide panel;

    // The listeners join after the plugin is built, so filling the tree during construction is not
    // counted.
    TreeRig()
    {
        for (auto* p : plugin.getParameters())
            p->addListener(&host);
        plugin.stockTree.addListener(&panel);
    }

    // The plugin is declared first and so destroyed last. Without this removal it would briefly
    // hold pointers to listeners that are already gone.
    ~TreeRig()
    {
        for (auto* p : plugin.getParameters())
            p->removeListener(&host);
        plugin.stockTree.removeListener(&panel);
    }

    juce::var property(const juce::Identifier& id) const { return plugin.stockTree.getProperty(id); }
    void write(const juce::Identifier& id, const juce::var& value)
    {
        // Listeners run before setProperty returns, so a row can look at the parameter straight
        // after a write. The null argument means no undo manager.
        plugin.stockTree.setProperty(id, value, nullptr);
    }
    // Returns a reference into the plugin's own table, so setting a flag such as inGesture on it
    // affects the plugin. An unknown id throws, which fails the test instead of handing back a
    // wrong entry.
    ParameterEntry& entry(const juce::Identifier& id)
    {
        for (auto& e : plugin.parameterTable)
            if (e.id == id)
                return e;
        throw std::logic_error("no entry");
    }
};

struct Expectation
{
    // The braces in the table follow this order: {1, 1, 1, 2} is one complete gesture, one value
    // change and two tree changes.
    int gesturesBegun, gesturesEnded, valueChanges, treeChanges;
};

struct TreeCase
{
    const char* name;
    std::function<void(TreeRig&)> act;
    Expectation counts;
    // May be null when the counts alone settle the row; calling an empty std::function would
    // throw, so the loop tests it first.
    std::function<void(TreeRig&)> check;
};

// The type is tested separately because the cast would also accept an int or a numeric string.
void expectDouble(const juce::var& v, double expected)
{
    EXPECT_TRUE(v.isDouble()) << v.toString();
    EXPECT_DOUBLE_EQ((double)v, expected);
}

void expectInt(const juce::var& v, int expected)
{
    EXPECT_TRUE(v.isInt()) << v.toString();
    EXPECT_EQ((int)v, expected);
}
} // namespace

TEST(StockTree, ConstructionMirrorsEveryParameterInOrder)
{
    OmbrathanePlugin plugin;
    ASSERT_EQ(plugin.stockTree.getType(), ids::STOCK);
    // These are assertions, not expectations, because the loop below indexes by this count.
    ASSERT_EQ(plugin.stockTree.getNumProperties(), 16);
    ASSERT_EQ(plugin.stockTree.getNumChildren(), 0);
    for (int i = 0; i < 16; ++i)
    {
        const auto& entry = plugin.parameterTable[(size_t)i];
        EXPECT_EQ(plugin.stockTree.getPropertyName(i), entry.id);
        const auto value = plugin.stockTree.getProperty(entry.id);
        // equals treats int 1 and double 1.0 as the same, so the three lines after it pin the
        // stored type to the parameter's kind.
        EXPECT_TRUE(value.equals(entry.plainValue())) << entry.id.toString();
        EXPECT_EQ(value.isDouble(), entry.kind == ParameterKind::Float);
        EXPECT_EQ(value.isInt(), entry.kind == ParameterKind::Choice);
        EXPECT_EQ(value.isBool(), entry.kind == ParameterKind::Bool);
    }
    expectDouble(plugin.stockTree.getProperty(ids::ombraInputA), -4.0);
    expectInt(plugin.stockTree.getProperty(ids::ombraTimeA), 1);
    expectInt(plugin.stockTree.getProperty(ids::ombraLink), 1);
    EXPECT_TRUE(plugin.stockTree.getProperty(ids::bypass).isBool());
    EXPECT_FALSE((bool)plugin.stockTree.getProperty(ids::bypass));
}

TEST(StockTree, EdgeCases)
{
    const TreeCase cases[] = {
        {"panel edit, one gesture, no write back",
         [](TreeRig& r)
         {
             r.write(ids::ombraThresholdA, 7.25);
             r.plugin.pushParametersToTree();
         },
         {1, 1, 1, 1},
         [](TreeRig& r)
         {
             EXPECT_EQ(plainOf(r.plugin, ids::ombraThresholdA), 7.25f);
             expectDouble(r.property(ids::ombraThresholdA), 7.25);
         }},
        {"a panel value the float parameter cannot hold exactly is not written back",
         [](TreeRig& r)
         {
             r.write(ids::ombraThresholdA, 7.3); // the parameter holds 7.3f, 1.9e-7 away
             r.plugin.pushParametersToTree();
         },
         {1, 1, 1, 1},
         [](TreeRig& r)
         {
             EXPECT_EQ(plainOf(r.plugin, ids::ombraThresholdA), 7.3f);
             // Compared exactly: had the push stored the parameter's float, this would read about
             // 7.30000019.
             EXPECT_EQ((double)r.property(ids::ombraThresholdA), 7.3);
         }},
        {"a push inside a push leaves the rest of the outer one guarded",
         [](TreeRig& r)
         {
             // A panel that refreshes itself on a pushed value, then corrects another one.
             struct Refresh : juce::ValueTree::Listener
             {
                 explicit Refresh(TreeRig& rig) : r(rig) {}
                 TreeRig& r;
                 bool done = false;
                 void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier& id) override
                 {
                     if (done || id != ids::ombraInputA)
                         return;
                     // Set before the nested push, so a further change of ombraInputA could not
                     // start a second refresh.
                     done = true;
                     r.plugin.pushParametersToTree();
                     r.write(ids::ombraOutputA, 5.0);
                 }
             } refresh(r);
             r.plugin.stockTree.addListener(&refresh);
             // The outer push writes -10 (tree change 1). Inside that notification the nested push
             // finds nothing to write, and the 5.0 is stored (change 2) but not taken as a panel
             // edit, since the outer push is still running. That push then reaches ombraOutputA,
             // whose parameter still holds 0, and writes it back (change 3). The one value change
             // comes from setPlain.
             setPlain(r.plugin, ids::ombraInputA, -10.0f);
             r.plugin.pushParametersToTree();
             r.plugin.stockTree.removeListener(&refresh);
         },
         {0, 0, 1, 3}, // the outer push then puts the parameter's value back
         [](TreeRig& r) { EXPECT_EQ(plainOf(r.plugin, ids::ombraOutputA), 0.0f); }},
        {"2.6 on an int becomes int 3 at the next push",
         [](TreeRig& r)
         {
             // The parameter snaps to 3 while the tree keeps 2.6; the push then replaces it with
             // int 3, which is the second tree change.
             r.write(ids::ombraTimeA, 2.6);
             expectDouble(r.property(ids::ombraTimeA), 2.6); // not rewritten by the listener
             r.plugin.pushParametersToTree();
         },
         {1, 1, 1, 2},
         [](TreeRig& r)
         {
             EXPECT_EQ(plainOf(r.plugin, ids::ombraTimeA), 3.0f);
             expectInt(r.property(ids::ombraTimeA), 3);
         }},
        {"automation shows at the next push, without echo",
         [](TreeRig& r)
         {
             setPlain(r.plugin, ids::ombraOutputB, 4.5f);
             expectDouble(r.property(ids::ombraOutputB), 0.0);
             r.plugin.pushParametersToTree();
             r.plugin.pushParametersToTree(); // nothing left to write
         },
         {0, 0, 1, 1},
         [](TreeRig& r) { expectDouble(r.property(ids::ombraOutputB), 4.5); }},
        {"NaN is put back from the parameter",
         [](TreeRig& r) { r.write(ids::ombraZeroA, std::numeric_limits<double>::quiet_NaN()); },
         {0, 0, 0, 2},
         [](TreeRig& r)
         {
             // The row never calls a push, so the second tree change is the plugin's listener
             // restoring the value itself.
             EXPECT_EQ(plainOf(r.plugin, ids::ombraZeroA), 0.0f);
             expectDouble(r.property(ids::ombraZeroA), 0.0);
         }},
        {"infinity likewise",
         [](TreeRig& r) { r.write(ids::ombraLink, std::numeric_limits<double>::infinity()); },
         {0, 0, 0, 2},
         [](TreeRig& r) { expectInt(r.property(ids::ombraLink), 1); }},
        {"removed property sets 0 and comes back at the next push",
         [](TreeRig& r)
         {
             setPlain(r.plugin, ids::ombraBalA, 3.0f);
             r.plugin.pushParametersToTree();
             // Removal notifies listeners like a change, and the missing property reads as 0. That
             // gives the gesture pair and the second value change, after setPlain's own.
             r.plugin.stockTree.removeProperty(ids::ombraBalA, nullptr);
             EXPECT_FALSE(r.plugin.stockTree.hasProperty(ids::ombraBalA));
             r.plugin.pushParametersToTree();
         },
         {1, 1, 2, 3},
         [](TreeRig& r)
         {
             EXPECT_EQ(plainOf(r.plugin, ids::ombraBalA), 0.0f);
             expectDouble(r.property(ids::ombraBalA), 0.0);
         }},
        {"unknown property does nothing",
         [](TreeRig& r) { r.write("ombraUnknown", 3.0); },
         {0, 0, 0, 1},
         nullptr},
        {"a sub-tree's property of the same name does nothing",
         [](TreeRig& r)
         {
             juce::ValueTree child("CHILD");
             r.plugin.stockTree.appendChild(child, nullptr);
             child.setProperty(ids::ombraLink, 0, nullptr);
             // Same type and property name as the real tree but a separate object, handed straight
             // to the listener. The parameter must stay at 1, so matching by type name would not
             // be enough.
             juce::ValueTree foreign(ids::STOCK);
             foreign.setProperty(ids::ombraLink, 2, nullptr);
             r.plugin.valueTreePropertyChanged(foreign, ids::ombraLink);
         },
         {0, 0, 0, 1},
         [](TreeRig& r) { EXPECT_EQ(plainOf(r.plugin, ids::ombraLink), 1.0f); }},
        {"an echo of another type does nothing",
         [](TreeRig& r)
         {
             // Each write equals the parameter's current value once converted, so the tree counts
             // three changes of type and the host hears nothing.
             r.write(ids::ombraLink, 1.0);
             r.write(ids::bypass, 0);
             r.write(ids::ombraInputA, "-4");
         },
         {0, 0, 0, 3},
         nullptr},
        {"edits inside the editor's gesture open none of their own",
         [](TreeRig& r)
         {
             auto& entry = r.entry(ids::ombraOutputA);
             entry.parameter->beginChangeGesture();
             // Tells the plugin that a gesture is already open, so the three writes give three
             // value changes within one begin and end.
             entry.inGesture = true;
             for (double v : {1.0, 2.0, 3.5})
                 r.write(ids::ombraOutputA, v);
             entry.inGesture = false;
             entry.parameter->endChangeGesture();
         },
         {1, 1, 3, 3},
         [](TreeRig& r) { EXPECT_EQ(plainOf(r.plugin, ids::ombraOutputA), 3.5f); }},
        {"switch from a panel bool",
         [](TreeRig& r) { r.write(ids::ombraNoise, true); },
         {1, 1, 1, 1},
         [](TreeRig& r) { EXPECT_EQ(plainOf(r.plugin, ids::ombraNoise), 1.0f); }},
        {"out of range clamps",
         [](TreeRig& r) { r.write(ids::ombraInputB, 12.0); },
         {1, 1, 1, 1},
         [](TreeRig& r) { EXPECT_EQ(plainOf(r.plugin, ids::ombraInputB), 0.0f); }},
        {"a loaded state pushes the tree without gestures",
         [](TreeRig& r) { loadXml(r.plugin, "ombraMains=\"2\" ombraThresholdB=\"2.5\""); },
         {0, 0, 2, 2},
         [](TreeRig& r)
         {
             // Loading pushes by itself here, as the row calls no push, and just the two
             // parameters whose values differ are written.
             expectInt(r.property(ids::ombraMains), 2);
             expectDouble(r.property(ids::ombraThresholdB), 2.5);
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TreeRig rig;
        c.act(rig);
        EXPECT_EQ(rig.host.gesturesBegun, c.counts.gesturesBegun);
        EXPECT_EQ(rig.host.gesturesEnded, c.counts.gesturesEnded);
        EXPECT_EQ(rig.host.valueChanges, c.counts.valueChanges);
        EXPECT_EQ(rig.panel.treeChanges, c.counts.treeChanges);
        if (c.check)
            c.check(rig);
        // Whatever happened, the next push leaves the tree showing every parameter.
        rig.plugin.pushParametersToTree();
        // The tolerance is needed for the 7.3 row, where tree and parameter stay 1.9e-7 apart. The
        // clamped row relies on the push above, which replaces the tree's 12 with 0.
        for (auto& entry : rig.plugin.parameterTable)
            EXPECT_NEAR((double)rig.property(entry.id), (double)entry.plainValue(), 1e-6)
                << entry.id.toString();
    }
}
