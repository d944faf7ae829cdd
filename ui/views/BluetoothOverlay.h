#pragma once

#include "lookandfeel/KestrovaLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

// What a device row shows for one BLUETOOTH_DEVICE node.
struct DeviceRowLook
{
    juce::String text;
    bool clickable = false;
    float alpha = 1.0f;
    bool showsDisconnect = false;
};

DeviceRowLook describeDeviceRow (const juce::ValueTree& device);

// The full-window list of Bluetooth devices: a click on a row asks the processor to connect to the
// device ("autoconnect"), its "X" lets it go, "Close" hides the overlay. Writes only those two
// properties, without undo.
class BluetoothOverlay : public juce::Component
{
public:
    explicit BluetoothOverlay (juce::ValueTree state);
    ~BluetoothOverlay() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    struct LookAndFeel : KestrovaLookAndFeel
    {
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    class BluetoothDeviceList : public juce::Component,
                                private juce::ValueTree::Listener,
                                private juce::AsyncUpdater
    {
    public:
        explicit BluetoothDeviceList (juce::ValueTree state);
        ~BluetoothDeviceList() override;

        void rebuild();
        void resized() override;

        class Button : public juce::Component, private juce::ValueTree::Listener, private juce::AsyncUpdater
        {
        public:
            explicit Button (juce::ValueTree device);
            ~Button() override;

            void update();

            void mouseEnter (const juce::MouseEvent&) override;
            void mouseExit (const juce::MouseEvent&) override;
            void paint (juce::Graphics&) override;
            void resized() override;

            struct LookAndFeel : KestrovaLookAndFeel
            {
                void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool,
                                           bool) override
                {
                }
            };

        private:
            void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
            void handleAsyncUpdate() override;

            juce::ValueTree device;
            LookAndFeel lookAndFeel;
            juce::TextButton deviceButton;
            juce::TextButton disconnectButton{"X"};

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Button)
        };

    private:
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
        void handleAsyncUpdate() override;

        juce::ValueTree state;
        juce::OwnedArray<Button> buttons;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BluetoothDeviceList)
    };

private:
    LookAndFeel lookAndFeel;
    juce::ValueTree state;
    juce::Label title{juce::String(), "Select your device..."};
    juce::Viewport viewport{juce::String()};
    juce::TextButton closeButton{"Close"};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BluetoothOverlay)
};
