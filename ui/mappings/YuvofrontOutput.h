#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The controller output a mapping is routed to in Yuvofront mode, shown as that output's icon; a
// click, or Space or Return while it has the focus, opens a menu of "None" and the six outputs. It keeps only
// the id and reports choices through onChange, with 0 for none; its owner writes the tree.
class YuvofrontOutput : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit YuvofrontOutput (int outputId);
    ~YuvofrontOutput() override;

    class MenuItem : public juce::PopupMenu::CustomComponent
    {
    public:
        MenuItem (std::unique_ptr<juce::Drawable> icon, const juce::String& text);
        void paint (juce::Graphics&) override;
        void getIdealSize (int& idealWidth, int& idealHeight) override;

        const juce::String& getText() const noexcept { return text; }

    private:
        std::unique_ptr<juce::Drawable> icon;
        juce::String text;
    };

    std::function<void (int)> onChange;

    // The owner's tree changed: show the id and report it.
    void setOutput (int newOutputId);
    void updateIcons (int forOutputId);

    // The menu's answer; 0 is a dismissed menu.
    void handleMenuResult (int result);

    int getOutput() const noexcept { return outputId; }
    const juce::PopupMenu& getMenu() const noexcept { return menu; }
    juce::Rectangle<float> getIconArea() const;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void paint (juce::Graphics&) override;

private:
    void showMenu();

    std::unique_ptr<juce::Drawable> hoverIcon;
    std::unique_ptr<juce::Drawable> normalIcon;
    juce::PopupMenu menu;
    int outputId = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (YuvofrontOutput)
};
