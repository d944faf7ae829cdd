#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "tests/support/MessageLoopWaits.h"
#include "tests/support/TestArtefacts.h"
#include "tests/ui/ViewTestSupport.h"
#include "ui/views/AnalyticsOverlay.h"
#include "ui/views/BluetoothOverlay.h"

namespace
{
juce::ValueTree makeDevice (const juce::String& name, bool available, bool connected, bool autoconnect)
{
    return juce::ValueTree (IDs::BLUETOOTH_DEVICE, {{IDs::name, name},
                                                    {IDs::address, name + "-address"},
                                                    {IDs::is_available, available},
                                                    {IDs::is_connected, connected},
                                                    {IDs::autoconnect, autoconnect}});
}

// Stands in for the main view: deletes the overlay as soon as the property it watches is written,
// from inside the overlay's own click handler.
template <typename Overlay>
struct OverlayOwner : juce::ValueTree::Listener
{
    OverlayOwner (juce::ValueTree s, juce::Identifier p)
        : state (std::move (s))
        , property (std::move (p))
        , overlay (std::make_unique<Overlay> (state))
    {
        overlay->setSize (800, 600);
        state.addListener (this);
    }
    ~OverlayOwner() override { state.removeListener (this); }

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& changed) override
    {
        if (changed == property)
            overlay.reset();
    }

    juce::ValueTree state;
    juce::Identifier property;
    std::unique_ptr<Overlay> overlay;
};

class BluetoothOverlayTest : public ViewTest
{
protected:
    BluetoothOverlay::BluetoothDeviceList& deviceList (BluetoothOverlay& overlay)
    {
        for (auto* child : overlay.getChildren())
            if (auto* viewport = dynamic_cast<juce::Viewport*> (child))
                return dynamic_cast<BluetoothOverlay::BluetoothDeviceList&> (*viewport->getViewedComponent());
        throw std::logic_error ("no device list");
    }

    juce::ValueTree state{IDs::KESTROVA};
    juce::ValueTree devices{IDs::BLUETOOTH_DEVICES};
};

struct ResizeCounter : juce::ComponentListener
{
    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override { resizes += wasResized; }
    int resizes = 0;
};
} // namespace

TEST (DeviceRow, DescribesNameConnectionAvailabilityAndDisconnect)
{
    struct Case
    {
        bool available, connected, autoconnect;
        const char* text;
        float alpha;
    };
    for (const auto& c :
         {Case{true, false, false, "Ring", 1.0f}, Case{true, true, true, "Ring - Connected", 1.0f},
          Case{false, false, true, "Ring", 0.6f}, Case{false, true, false, "Ring - Connected", 0.6f}})
    {
        const auto look = describeDeviceRow (makeDevice ("Ring", c.available, c.connected, c.autoconnect));
        EXPECT_EQ (look.text, c.text);
        EXPECT_EQ (look.clickable, c.available);
        EXPECT_EQ (look.alpha, c.alpha);
        EXPECT_EQ (look.showsDisconnect, c.autoconnect);
    }
}

TEST_F (BluetoothOverlayTest, DevicesAddedTogetherAreListedInOneRebuild)
{
    state.appendChild (devices, nullptr);
    BluetoothOverlay overlay (state);
    overlay.setSize (800, 600);
    auto& list = deviceList (overlay);
    EXPECT_EQ (list.getHeight(), 0);
    EXPECT_EQ (list.getWidth(), 400);

    ResizeCounter counter;
    list.addComponentListener (&counter);
    devices.appendChild (makeDevice ("One", true, false, false), nullptr);
    devices.appendChild (makeDevice ("Two", true, false, false), nullptr);
    pump();
    list.removeComponentListener (&counter);

    EXPECT_EQ (counter.resizes, 1);
    EXPECT_EQ (list.getHeight(), 80);
    ASSERT_EQ (list.getNumChildComponents(), 2);
    EXPECT_EQ (list.getChildComponent (1)->getBounds(), juce::Rectangle<int> (0, 40, 400, 40));
}

TEST_F (BluetoothOverlayTest, ConnectionShowsInThePlaceOfTheRowWithoutARebuild)
{
    auto device = makeDevice ("Ring", true, false, false);
    devices.appendChild (device, nullptr);
    state.appendChild (devices, nullptr);
    BluetoothOverlay overlay (state);
    overlay.setSize (800, 600);
    auto* row = deviceList (overlay).getChildComponent (0);
    ASSERT_NE (row, nullptr);

    device.setProperty (IDs::is_connected, true, nullptr);
    pump();
    EXPECT_EQ (deviceList (overlay).getChildComponent (0), row);
    EXPECT_NE (findTextButton (*row, "Ring - Connected"), nullptr);

    device.setProperty (IDs::is_connected, false, nullptr);
    pump();
    EXPECT_EQ (deviceList (overlay).getChildComponent (0), row);
    EXPECT_NE (findTextButton (*row, "Ring"), nullptr);
}

TEST_F (BluetoothOverlayTest, AnUnavailableRowRefusesAClickButItsCrossLetsGo)
{
    auto device = makeDevice ("Ring", false, false, true);
    devices.appendChild (device, nullptr);
    state.appendChild (devices, nullptr);
    BluetoothOverlay overlay (state);
    overlay.setSize (800, 600);
    auto& row = *deviceList (overlay).getChildComponent (0);
    EXPECT_FLOAT_EQ (row.getAlpha(), 0.6f);

    device.setProperty (IDs::autoconnect, false, nullptr);
    findTextButton (row, "Ring")->triggerClick();
    pump();
    EXPECT_FALSE (static_cast<bool> (device[IDs::autoconnect]));

    device.setProperty (IDs::autoconnect, true, nullptr);
    auto* cross = findTextButton (row, "X");
    ASSERT_TRUE (cross->isVisible());
    EXPECT_EQ (cross->getBounds(), juce::Rectangle<int> (360, 0, 40, 40));
    cross->triggerClick();
    pump();
    EXPECT_FALSE (static_cast<bool> (device[IDs::autoconnect]));
    EXPECT_FALSE (cross->isVisible());

    device.setProperty (IDs::is_available, true, nullptr);
    pump();
    findTextButton (row, "Ring")->triggerClick();
    pump();
    EXPECT_TRUE (static_cast<bool> (device[IDs::autoconnect]));
    EXPECT_TRUE (cross->isVisible());
}

TEST_F (BluetoothOverlayTest, Screenshot)
{
    devices.appendChild (makeDevice ("Yuvo 2A41", true, true, true), nullptr);
    devices.appendChild (makeDevice ("Yuvo 7C03", true, false, false), nullptr);
    devices.appendChild (makeDevice ("Yuvo 9E10", false, false, true), nullptr);
    state.appendChild (devices, nullptr);
    BluetoothOverlay overlay (state);
    overlay.setSize (830, 670);
    writeTestArtefact ("bluetooth-overlay.png", overlay.createComponentSnapshot (overlay.getLocalBounds()));
}

namespace
{
// The owner deletes the overlay inside the button's own click handler: ASan sees any touch after it.
template <typename Overlay>
void clickAndExpectTheOwnerToDelete (const juce::String& buttonText, const juce::Identifier& property,
                                     const juce::var& expected)
{
    juce::ValueTree state (IDs::KESTROVA);
    OverlayOwner<Overlay> owner (state, property);
    findTextButton (*owner.overlay, buttonText)->triggerClick();
    EXPECT_TRUE (messageLoop::deliverPosted());

    EXPECT_EQ (owner.overlay, nullptr) << buttonText;
    EXPECT_EQ (state[property], expected) << buttonText;
}
} // namespace

TEST_F (ViewTest, OverlayButtonsWriteTheirPropertyAndMayBeDeletedByIt)
{
    clickAndExpectTheOwnerToDelete<BluetoothOverlay> ("Close", IDs::bluetooth_overlay_visible, false);
    clickAndExpectTheOwnerToDelete<AnalyticsOverlay> ("Yes, I want to help!", IDs::analytics_enabled, true);
    clickAndExpectTheOwnerToDelete<AnalyticsOverlay> ("No, don't collect my data", IDs::analytics_enabled,
                                                      false);
}

TEST_F (ViewTest, ConsentBlockStaysCentredWhenTheWindowIsTooSmall)
{
    AnalyticsOverlay overlay (juce::ValueTree{IDs::KESTROVA});
    struct Case
    {
        int width, height, x, y;
    };
    for (const auto& c : {Case{830, 670, 215, 235}, Case{300, 101, -50, -49}})
    {
        overlay.setSize (c.width, c.height);
        EXPECT_EQ (findTextButton (overlay, "Yes, I want to help!")->getBounds(),
                   juce::Rectangle<int> (c.x, c.y + 60, 400, 40));
        EXPECT_EQ (findTextButton (overlay, "No, don't collect my data")->getBounds(),
                   juce::Rectangle<int> (c.x, c.y + 100, 400, 40));
    }

    // Fonts are 60 % of the button height, capped per button.
    struct FontCase
    {
        const char* button;
        int height;
        float fontHeight;
    };
    for (const auto& c :
         {FontCase{"Yes, I want to help!", 40, 18.0f}, FontCase{"No, don't collect my data", 40, 14.0f},
          FontCase{"Yes, I want to help!", 20, 12.0f}})
    {
        auto& button = *findTextButton (overlay, c.button);
        EXPECT_FLOAT_EQ (button.getLookAndFeel().getTextButtonFont (button, c.height).getHeight(),
                         c.fontHeight)
            << c.button;
    }

    // The explanation's apostrophe is the typographic one, the button's a plain one.
    EXPECT_TRUE (AnalyticsOverlay::explanationText.contains (juce::String::charToString (0x2019) + "d like"));
}

TEST_F (ViewTest, ConsentOverlayScreenshot)
{
    AnalyticsOverlay overlay (juce::ValueTree{IDs::KESTROVA});
    overlay.setSize (830, 670);
    writeTestArtefact ("consent-overlay.png", overlay.createComponentSnapshot (overlay.getLocalBounds()));
}
