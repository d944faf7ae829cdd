#pragma once

#include "ui/views/PresetTreeHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Keeps a typed name within a controller's byte-sized name field.
class Utf8ByteLimit : public juce::TextEditor::InputFilter
{
public:
    explicit Utf8ByteLimit (int maximumBytes)
        : maxBytes (maximumBytes)
    {
    }

    juce::String filterNewText (juce::TextEditor& editor, const juce::String& newInput) override
    {
        const auto keptBytes = static_cast<int> (editor.getText().getNumBytesAsUTF8() -
                                                 editor.getHighlightedText().getNumBytesAsUTF8());
        return clipToUtf8Bytes (newInput, juce::jmax (0, maxBytes - keptBytes));
    }

private:
    const int maxBytes;
};
