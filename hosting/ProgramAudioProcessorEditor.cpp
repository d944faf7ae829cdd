#include "hosting/ProgramAudioProcessorEditor.h"

#include "core/Utf8Check.h"

PluginWindow::ProgramAudioProcessorEditor::ProgramAudioProcessorEditor (juce::AudioProcessor& processor)
    : juce::AudioProcessorEditor (processor)
{
    setOpaque (true);
    addAndMakeVisible (panel);

    juce::Array<juce::PropertyComponent*> rows;
    int totalHeight = 0;
    for (int i = 0; i < processor.getNumPrograms(); ++i)
    {
        auto name = withWellFormedCharacters (processor.getProgramName (i)).trim();
        if (name.isEmpty())
            name = "Unnamed";
        rows.add (new PropertyComp (name, processor));
        totalHeight += rowHeight;
    }
    panel.addProperties (rows, 0);

    setSize (400, juce::jlimit (25, 400, totalHeight));
}

PluginWindow::ProgramAudioProcessorEditor::~ProgramAudioProcessorEditor() = default;

void PluginWindow::ProgramAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff808080));
}

void PluginWindow::ProgramAudioProcessorEditor::resized()
{
    panel.setBounds (getLocalBounds());
}

PluginWindow::ProgramAudioProcessorEditor::PropertyComp::PropertyComp (const juce::String& name,
                                                                       juce::AudioProcessor& processor)
    : juce::PropertyComponent (name, rowHeight)
    , owner (processor)
{
    owner.addListener (this);
}

PluginWindow::ProgramAudioProcessorEditor::PropertyComp::~PropertyComp()
{
    owner.removeListener (this);
}
