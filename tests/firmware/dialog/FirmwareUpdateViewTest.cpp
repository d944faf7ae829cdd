#include "firmware/dialog/FirmwareUpdateView.h"

#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersFirmware.h"
#include "core/IdentifiersModel.h"
#include "tests/support/MessageLoopWaits.h"
#include "tests/support/TestArtefacts.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
const Yuvo::Version mainFirmware{1, 7, 2};

juce::ValueTree makeUpdateTree (int firmwareSize)
{
    return juce::ValueTree (IDs::FIRMWARE_UPDATE, {{IDs::prn_value, 10},
                                                   {IDs::packet_size, 20},
                                                   {IDs::firmware_size, firmwareSize},
                                                   {IDs::init_packet_size, 142}});
}

juce::ValueTree makeYuvo (const juce::String& firmwareVersion)
{
    return juce::ValueTree (
        IDs::YUVO,
        {{IDs::name, "Yuvo"}, {IDs::serial_number, "YV-0042"}, {IDs::firmware_version, firmwareVersion}});
}

// The dialog's labels draw with the program's default look-and-feel, as the processor sets it.
class FirmwareUpdateViewTest : public ::testing::Test
{
protected:
    FirmwareUpdateViewTest() { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }
    ~FirmwareUpdateViewTest() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    static void tick (FirmwareUpdateView& view, int ticks)
    {
        for (auto i = 0; i < ticks; ++i)
            view.timerCallback();
    }

    static juce::Image snapshot (FirmwareUpdateView& view)
    {
        juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (Palette::buttonBackground);
        view.paintEntireComponent (g, true);
        return image;
    }

    KestrovaLookAndFeel lookAndFeel;
};
} // namespace

TEST (FirmwareUpdateViewState, StatusAndProgressFollowTheTree)
{
    struct Case
    {
        const char* what;
        juce::NamedValueSet properties;
        const char* status;
        double progress;
    };
    const Case cases[]{
        {"no offset", {{IDs::firmware_size, 1000}}, "Starting update", 0.0},
        {"offset below size",
         {{IDs::firmware_size, 1000}, {IDs::offset, 250}},
         "Your Yuvo is being updated!",
         0.25},
        {"offset at size, not finished",
         {{IDs::firmware_size, 1000}, {IDs::offset, 1000}},
         "Your Yuvo is being updated!",
         1.0},
        {"finished",
         {{IDs::firmware_size, 1000}, {IDs::offset, 1000}, {IDs::finished, true}},
         "Your Yuvo is up to date",
         1.0},
        {"error",
         {{IDs::firmware_size, 1000}, {IDs::offset, 500}, {IDs::error, "The controller stopped answering."}},
         "Update failed: The controller stopped answering.",
         0.5},
        {"error before any offset",
         {{IDs::firmware_size, 1000}, {IDs::error, "Not found."}},
         "Update failed: Not found.",
         0.0},
        {"firmware_size 0", {{IDs::firmware_size, 0}, {IDs::offset, 10}}, "Your Yuvo is being updated!", 0.0},
        {"firmware_size absent", {{IDs::offset, 10}}, "Your Yuvo is being updated!", 0.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::ValueTree tree (IDs::FIRMWARE_UPDATE);
        for (const auto& property : c.properties)
            tree.setProperty (property.name, property.value, nullptr);

        EXPECT_EQ (FirmwareUpdateView::getStatusText (tree), c.status);
        EXPECT_DOUBLE_EQ (FirmwareUpdateView::getProgress (tree), c.progress);
    }
}

TEST_F (FirmwareUpdateViewTest, RowsShowTheVersionsAndTheSerialNumber)
{
    struct Case
    {
        juce::ValueTree device;
        Yuvo::Version newVersion;
        const char* current;
        const char* next;
        const char* serial;
        const char* button;
    };
    const Case cases[]{
        {makeYuvo ("v1.6.0"), mainFirmware, "1.6.0", "1.7.2", "YV-0042", "Click to update Yuvo"},
        {makeYuvo ("vv1.6.0"), mainFirmware, "1.6.0", "1.7.2", "YV-0042", "Click to update Yuvo"},
        {makeYuvo ("V1.6.0"), {1, 2, 0}, "V1.6.0", "1.2.0", "YV-0042", "Click to update Yuvo"},
        {makeYuvo ("1.v6"), {10, 0, 255}, "1.v6", "10.0.255", "YV-0042", "Click to update Yuvo"},
        // A controller waiting in its bootloader is known only by its advertisement.
        {juce::ValueTree (IDs::BLUETOOTH_DEVICE,
                          {{IDs::name, "DfuTarg"}, {IDs::address, "0f-0e-0d-0c-0b-0a"}}),
         mainFirmware, "", "1.7.2", "", "Click to update DfuTarg"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.device.toXmlString());
        FirmwareUpdateView view (makeUpdateTree (176256), c.device, c.newVersion);

        EXPECT_EQ (view.getCurrentVersionRow().first.getText(), "Current Version: ");
        EXPECT_EQ (view.getCurrentVersionRow().second.getText(), c.current);
        EXPECT_EQ (view.getNewVersionRow().first.getText(), "New Version: ");
        EXPECT_EQ (view.getNewVersionRow().second.getText(), c.next);
        EXPECT_EQ (view.getSerialNumberRow().first.getText(), "Serial Number: ");
        EXPECT_EQ (view.getSerialNumberRow().second.getText(), c.serial);
        EXPECT_EQ (view.getUpdateButton().getButtonText(), c.button);
        EXPECT_EQ (view.getUpdateButton().getTooltip(), "Start update");
        EXPECT_TRUE (view.getUpdateButton().isVisible());
        EXPECT_TRUE (view.getStatusLabel().getText().isEmpty());
    }
}

TEST_F (FirmwareUpdateViewTest, LayoutAtTheDialogSize)
{
    FirmwareUpdateView view (makeUpdateTree (176256), makeYuvo ("v1.6.0"), mainFirmware);
    ASSERT_EQ (view.getBounds(), juce::Rectangle<int> (0, 0, 300, 200));

    struct Case
    {
        const char* what;
        const juce::Component& component;
        juce::Rectangle<int> bounds;
    };
    const Case cases[]{
        {"button", view.getUpdateButton(), {25, 32, 250, 31}},
        {"status", view.getStatusLabel(), {4, 4, 292, 87}},
        {"current caption", view.getCurrentVersionRow().first, {25, 95, 125, 20}},
        {"current value", view.getCurrentVersionRow().second, {150, 95, 150, 20}},
        {"new caption", view.getNewVersionRow().first, {25, 115, 125, 20}},
        {"new value", view.getNewVersionRow().second, {150, 115, 150, 20}},
        {"serial caption", view.getSerialNumberRow().first, {25, 135, 125, 20}},
        {"serial value", view.getSerialNumberRow().second, {150, 135, 150, 20}},
        {"progress bar", view.getProgressBar(), {25, 169, 250, 17}},
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.component.getBounds(), c.bounds) << c.what;
}

// The timer's ticks are called directly: each is one step of the ramp.
TEST_F (FirmwareUpdateViewTest, BarJumpsToTheFirstOffsetAndRampsToLaterOnes)
{
    auto tree = makeUpdateTree (1000);
    FirmwareUpdateView view (tree, makeYuvo ("v1.6.0"), mainFirmware);

    struct Step
    {
        const char* what;
        int firmwareSize;
        int offset;
        int ticks;
        double shown;
    };
    const Step steps[]{
        {"a resumed transfer shows where it starts at once", 1000, 400, 1, 0.4},
        {"a later offset ramps", 1000, 600, 1, 0.4 + 0.2 / 50},
        {"the ramp lasts 50 ticks", 1000, 600, 48, 0.4 + 0.2 * 49 / 50},
        {"and lands on the target", 1000, 600, 1, 0.6},
        {"a new offset starts a fresh ramp", 1000, 800, 10, 0.6 + 0.2 * 10 / 50},
        // Same progress in other numbers: the ramp goes on and still ends 50 ticks after it began.
        {"the same target does not restart it", 2000, 1600, 39, 0.6 + 0.2 * 49 / 50},
        {"", 2000, 1600, 1, 0.8},
        {"a smaller offset ramps down", 2000, 1000, 25, 0.8 - 0.3 / 2},
        {"", 2000, 1000, 25, 0.5},
        {"beyond the size the bar stops at full", 2000, 4000, 50, 1.0},
        {"an unusable offset leaves the bar empty", 2000, -1, 50, 0.0},
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        tree.setProperty (IDs::firmware_size, step.firmwareSize, nullptr);
        tree.setProperty (IDs::offset, step.offset, nullptr);
        tick (view, step.ticks);
        EXPECT_NEAR (view.getShownProgress(), step.shown, 1e-9);
    }
}

TEST_F (FirmwareUpdateViewTest, RefreshFollowsOffsetFinishAndError)
{
    auto tree = makeUpdateTree (1000);
    FirmwareUpdateView view (tree, makeYuvo ("v1.6.0"), mainFirmware);
    view.getProgressBar().setVisible (false);

    // Other properties change nothing on screen.
    tree.setProperty (IDs::packet_size, 244, nullptr);
    tree.setProperty (IDs::object_size, 4096, nullptr);
    ASSERT_TRUE (messageLoop::deliverPosted());
    EXPECT_TRUE (view.getUpdateButton().isVisible());
    EXPECT_FALSE (view.getProgressBar().isVisible());
    EXPECT_TRUE (view.getStatusLabel().getText().isEmpty());

    // An update started elsewhere still hides the button.
    tree.setProperty (IDs::offset, 300, nullptr);
    ASSERT_TRUE (messageLoop::deliverPosted());
    EXPECT_FALSE (view.getUpdateButton().isVisible());
    EXPECT_TRUE (view.getProgressBar().isVisible());
    EXPECT_EQ (view.getStatusLabel().getText(), "Your Yuvo is being updated!");
    writeTestArtefact ("firmware-view-updating.png", snapshot (view));

    tree.setProperty (IDs::offset, 1000, nullptr);
    ASSERT_TRUE (messageLoop::deliverPosted());
    EXPECT_EQ (view.getStatusLabel().getText(), "Your Yuvo is being updated!");

    tree.setProperty (IDs::finished, true, nullptr);
    ASSERT_TRUE (messageLoop::deliverPosted());
    EXPECT_EQ (view.getStatusLabel().getText(), "Your Yuvo is up to date");
    tick (view, 50);
    writeTestArtefact ("firmware-view-done.png", snapshot (view));
}

TEST_F (FirmwareUpdateViewTest, FailureShowsItsTextAndKeepsTheBar)
{
    auto tree = makeUpdateTree (1000);
    FirmwareUpdateView view (tree, makeYuvo ("v1.6.0"), mainFirmware);
    tree.setProperty (IDs::offset, 450, nullptr);
    tick (view, 1);

    tree.setProperty (IDs::error, "The controller stopped answering.", nullptr);
    ASSERT_TRUE (messageLoop::deliverPosted());
    tick (view, 50);

    EXPECT_EQ (view.getStatusLabel().getText(), "Update failed: The controller stopped answering.");
    EXPECT_FALSE (view.getUpdateButton().isVisible());
    EXPECT_TRUE (view.getProgressBar().isVisible());
    EXPECT_DOUBLE_EQ (view.getShownProgress(), 0.45);
    writeTestArtefact ("firmware-view-failed.png", snapshot (view));
}

TEST_F (FirmwareUpdateViewTest, ClickPulsesOneStartUpdate)
{
    struct Counter : juce::ValueTree::Listener
    {
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child) override
        {
            added += child.hasType (IDs::START_UPDATE) ? 1 : 0;
        }
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int) override
        {
            removed += child.hasType (IDs::START_UPDATE) ? 1 : 0;
        }
        int added = 0, removed = 0;
    } counter;

    auto tree = makeUpdateTree (176256);
    tree.addListener (&counter);
    FirmwareUpdateView view (tree, makeYuvo ("v1.6.0"), mainFirmware);
    writeTestArtefact ("firmware-view-offered.png", snapshot (view));

    view.getUpdateButton().triggerClick();
    ASSERT_TRUE (messageLoop::deliverPosted());

    EXPECT_EQ (counter.added, 1);
    EXPECT_EQ (counter.removed, 1);
    EXPECT_EQ (tree.getNumChildren(), 0);
    EXPECT_FALSE (view.getUpdateButton().isVisible());
    EXPECT_EQ (view.getStatusLabel().getText(), "Starting update");
    tree.removeListener (&counter);
}

// Under AddressSanitizer a refresh that reached a deleted view would stop the test here.
TEST_F (FirmwareUpdateViewTest, ViewDeletedWithARefreshPending)
{
    auto tree = makeUpdateTree (1000);
    auto view = std::make_unique<FirmwareUpdateView> (tree, makeYuvo ("v1.6.0"), mainFirmware);

    tree.setProperty (IDs::offset, 100, nullptr);
    tree.setProperty (IDs::error, "Lost.", nullptr);
    view.reset();

    EXPECT_TRUE (messageLoop::deliverPosted());
}
