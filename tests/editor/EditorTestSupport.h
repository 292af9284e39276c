#pragma once

#include "editor/OmbrathaneEditor.h"
#include "plugin/FrameworkIds.h"
#include "plugin/OmbrathanePlugin.h"
#include "plugin/PluginTestSupport.h"

#include <map>
#include <memory>

namespace brivane::testing
{
// An editor made the way hosts make it, and released the way they release it.
struct OpenEditor
{
    OpenEditor() : editor(dynamic_cast<OmbrathaneEditor*>(plugin.createEditorAndMakeActive())) {}
    ~OpenEditor() { close(); }

    void close()
    {
        if (editor == nullptr)
            return;
        plugin.editorBeingDeleted(editor.get());
        editor.reset();
    }

    OmbrathaneEditor::Card& card() { return editor->getContent().card; }

    OmbrathanePlugin plugin;
    std::unique_ptr<OmbrathaneEditor> editor;
};

inline int indexOf(OmbrathanePlugin& plugin, const juce::Identifier& id)
{
    return parameterFor(plugin, id).getParameterIndex();
}

// Counts what the host hears of the parameters, by host index.
struct HostEar : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        ++changes[index];
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        ++begins[index];
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override { ++ends[index]; }
    std::map<int, int> changes, begins, ends;
};

// Listens to a processor for as long as it lives (tests only: no audio runs meanwhile).
struct ScopedEar : HostEar
{
    explicit ScopedEar(juce::AudioProcessor& p) : processor(p) { processor.addListener(this); }
    ~ScopedEar() override { processor.removeListener(this); }
    juce::AudioProcessor& processor;
};
} // namespace brivane::testing
