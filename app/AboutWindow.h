#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Content of the About dialog: emblem, product name, version, company, the virtual MIDI driver's
// version when one was found, and one panel per controller in a slot. Built once from the state
// tree when the dialog opens.
class AboutWindow : public juce::Component
{
public:
    explicit AboutWindow (const juce::ValueTree& state);
    ~AboutWindow() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // A caption and its value on one line.
    struct Row
    {
        juce::Label caption;
        juce::Label value;
    };

    // One controller: its name, firmware version and serial number.
    class YuvoDisplay : public juce::Component
    {
    public:
        explicit YuvoDisplay (const juce::ValueTree& yuvo);
        ~YuvoDisplay() override;

        void resized() override;

        Row nameRow;
        Row firmwareRow;
        Row serialRow;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (YuvoDisplay)
    };

    Row versionRow;
    Row companyRow;
    Row driverRow;
    std::unique_ptr<juce::Drawable> emblem;
    juce::Rectangle<int> emblemArea;
    juce::OwnedArray<YuvoDisplay> yuvoDisplays;
    juce::Label title;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutWindow)
};
