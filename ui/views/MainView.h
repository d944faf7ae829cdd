#pragma once

#include "processor/EditorLink.h"
#include "ui/views/AlertQueue.h"
#include "ui/views/BankLoadingNotice.h"
#include "ui/views/MainViewRules.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

class HeaderView;
class MappingListView;
class SidebarView;

// The tip the tooltip strip shows for a component: its own, else that of its nearest parent that
// has tooltips (even an empty one); nothing while a modal window blocks it.
juce::String getTipFor (juce::Component& component);

// What the tooltip strip remembers between ticks, and shows.
struct TooltipMemory
{
    juce::Point<float> lastMousePos;
    const juce::Component* lastComponent = nullptr;
    juce::String lastTip;
    juce::uint32 lastCompChangeTime = 0;
    juce::uint32 lastHideTime = 0;
    bool visible = false;
    juce::String text;
};

// One tick of the tooltip strip: a tip shows once it has rested longer than the delay, another tip
// replaces it at once, an empty one hides it, and within 500 ms of hiding a tip shows without delay.
TooltipMemory tooltipStep (TooltipMemory memory, juce::uint32 now, const juce::Component* component,
                           const juce::String& tip, juce::Point<float> mousePosition,
                           int millisecondsBeforeTipAppears);

// The editor's whole content: the sidebar, the header and mapping grid of the current preset, the
// tooltip strip and at most one overlay. It rebuilds header and grid on every change of the current
// preset, raises and takes away the Bluetooth warning as the adapter's status changes, and edits the
// tree only for the sidebar toggle.
class MainView : public juce::Component,
                 private juce::ChangeListener,
                 private juce::ComponentListener,
                 private juce::ValueTree::Listener,
                 private juce::AsyncUpdater
{
public:
    // Shows its warnings through the given queue, which outlives it; without one, through a queue of its
    // own that also gives the start-up warnings.
    MainView (EditorLink& link, juce::ValueTree state, juce::UndoManager& undoManager,
              AlertQueue* sharedAlerts = nullptr);
    ~MainView() override;

    // The header posts its commands through it.
    EditorLink& getLink() noexcept { return link; }

    void showPreset (const juce::ValueTree& preset);
    void setOverlay (std::unique_ptr<juce::Component> newOverlay);
    void updateSidebarButton (bool sidebarVisible);
    AlertQueue& getAlerts() noexcept { return *alerts; }

    void paint (juce::Graphics&) override;
    void resized() override;

    // Tab moves through the controls in reading order, those of the overlay alone while one shows;
    // Space and Return press the focused control, and Escape closes the overlay.
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    bool keyPressed (const juce::KeyPress&) override;
    // Focuses the first control, or the last: what a Tab or Shift+Tab from the window itself does.
    bool focusFirstControl (bool first);
    // Closes the overlay as its own close or refusal does; false when none shows.
    bool closeOverlay();
    // A press anywhere in the view hides the keyboard's focus mark.
    void mouseDown (const juce::MouseEvent&) override;

    // The strip at the bottom that shows the tip of the component under the mouse, in place of
    // floating tooltip windows.
    class TooltipArea : public juce::Component, private juce::Timer
    {
    public:
        using Clock = std::function<juce::uint32()>;

        TooltipArea (juce::Component* parent, int millisecondsBeforeTipAppears,
                     Clock clock = &juce::Time::getApproximateMillisecondCounter);
        ~TooltipArea() override;

        void paint (juce::Graphics&) override;
        const juce::String& getText() const noexcept { return memory.text; }

        // One tick for the component under the mouse at that position.
        void update (juce::Component* componentUnderMouse, juce::Point<float> mousePosition);

        // It ticks only while the mouse is over its window or a tip shows.
        bool isTicking() const noexcept { return isTimerRunning(); }

        // Mouse movements over any component of the parent start the ticks.
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseMove (const juce::MouseEvent&) override;

    private:
        void timerCallback() override;
        void parentHierarchyChanged() override;
        void startTicking();

        juce::Component::SafePointer<juce::Component> watched;
        TooltipMemory memory;
        const int millisecondsBeforeTipAppears;
        Clock clock;
        std::unique_ptr<juce::Drawable> icon;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TooltipArea)
    };

    SidebarView& getSidebar() noexcept { return *sidebar; }
    HeaderView& getHeader() noexcept { return *header; }
    MappingListView& getMappingListView() noexcept { return *mappingListView; }
    juce::DrawableButton& getSidebarButton() noexcept { return sidebarButton; }
    juce::DrawableButton& getLogoButton() noexcept { return logoButton; }
    TooltipArea& getTooltipArea() noexcept { return tooltipArea; }
    juce::Component* getOverlay() noexcept { return overlay.get(); }
    // Shown over everything while a slow bank load holds the program.
    BankLoadingNotice* getBankLoadingNotice() noexcept { return bankLoadingNotice.get(); }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void handleAsyncUpdate() override;

    // What the header names: the preset, else the bank being edited (a controller's, with no
    // current preset).
    juce::ValueTree pageNode (const juce::ValueTree& preset) const;
    void showOverlay (OverlayKind kind);
    void showBankLoading (bool loading);
    void sidebarVisibilityChanged();
    void bluetoothStatusChanged();
    int getSidebarWidth() const;

    void setFocusOrder();
    // Where the focus lies in the reading order, when it lies in the header or the mapping grid (both
    // rebuilt with every preset), so that it is put back on the same place of the new ones.
    std::optional<std::size_t> rebuiltFocusPosition();

    EditorLink& link;
    juce::ValueTree state;
    juce::UndoManager& undoManager;
    juce::DrawableButton sidebarButton{juce::String(), juce::DrawableButton::ImageFitted};
    std::unique_ptr<SidebarView> sidebar;
    std::unique_ptr<HeaderView> header;
    std::unique_ptr<MappingListView> mappingListView;
    juce::DrawableButton logoButton{juce::String(), juce::DrawableButton::ImageFitted};
    TooltipArea tooltipArea{nullptr, 50};
    std::unique_ptr<juce::Component> overlay;
    // The control that had the focus when an overlay came over it, to have it back afterwards.
    juce::Component::SafePointer<juce::Component> focusBeforeOverlay;
    std::unique_ptr<BankLoadingNotice> bankLoadingNotice;
    std::unique_ptr<AlertQueue> ownAlerts;
    AlertQueue* alerts = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MainView)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainView)
};
