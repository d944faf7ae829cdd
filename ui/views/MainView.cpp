#include "ui/views/MainView.h"

#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/ModelViews.h"
#include "core/TreeHelpers.h"
#include "lookandfeel/Palette.h"
#include "processor/PresetBankCommands.h"
#include "processor/ProcessorModel.h"
#include "ui/views/AnalyticsOverlay.h"
#include "ui/views/BluetoothOverlay.h"
#include "ui/views/HeaderView.h"
#include "ui/views/MappingListView.h"
#include "ui/views/ReadingOrder.h"
#include "ui/views/SidebarLayout.h"
#include "ui/views/SidebarView.h"
#include "ui/widgets/Icons.h"

#include <BinaryData.h>

namespace
{
// Paints what the window has pending and waits until the display server has it, for a notice that must
// be seen before the message thread is held (the framework paints on a timer and leaves sending the
// picture to the message loop). Asking the server where the pointer is sends everything queued before
// the question and returns once the server has answered.
void paintNow (juce::Component& component)
{
    if (auto* peer = component.getPeer())
    {
        peer->performAnyPendingRepaintsNow();
        juce::Desktop::getMousePosition();
    }
}
} // namespace

MainView::MainView (EditorLink& linkToProcessor, juce::ValueTree stateToShow, juce::UndoManager& undo,
                    AlertQueue* sharedAlerts)
    : link (linkToProcessor)
    , state (std::move (stateToShow))
    , undoManager (undo)
    , alerts (sharedAlerts)
{
    if (alerts == nullptr)
    {
        ownAlerts = std::make_unique<AlertQueue> (*this);
        alerts = ownAlerts.get();
        alerts->warnAtStartUp (link, state);
    }

    const auto collapsed = !model::Root (state).sidebarVisible();
    sidebar = std::make_unique<SidebarView> (link.getModel().getCurrentPresetBank(),
                                             state.getChildWithName (IDs::DEVICES), undoManager,
                                             link.getCommandTarget(), collapsed);
    const auto preset = link.getModel().getCurrentPreset();
    header = std::make_unique<HeaderView> (pageNode (preset), undoManager, link.getKnownPlugins());
    mappingListView = std::make_unique<MappingListView> (preset, undoManager, link.getPluginParameterNames());

    addChildComponent (tooltipArea);

    for (auto* child : std::initializer_list<juce::Component*>{
             sidebar.get(), header.get(), mappingListView.get(), &sidebarButton, &logoButton})
        addAndMakeVisible (child);

    link.getKnownPlugins().addChangeListener (this);
    link.getChanges().addChangeListener (this);

    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    setFocusOrder();
    addMouseListener (this, true);

    sidebarButton.onClick = [this]
    { state.setProperty (IDs::sidebar_visible, !model::Root (state).sidebarVisible(), &undoManager); };
    updateSidebarButton (model::Root (state).sidebarVisible());
    sidebar->addComponentListener (this);
    sidebarButton.setTooltip ("Click to collapse/expand the sidebar");

    const auto logo = loadSvg (BinaryData::BrivoLogo_svg);
    logoButton.setImages (logo.get());
    logoButton.onClick = [] { juce::URL ("https://www.brivo-zuvuveriziz.com").launchInDefaultBrowser(); };

    if (overlayFor (state) == OverlayKind::consent)
        juce::MessageManager::callAsync (
            [weak = juce::WeakReference<MainView> (this)]
            {
                if (weak != nullptr && overlayFor (weak->state) == OverlayKind::consent)
                    weak->showOverlay (OverlayKind::consent);
            });
    else
        showOverlay (overlayFor (state));

    state.addListener (this);
}

MainView::~MainView()
{
    removeMouseListener (this);
    state.removeListener (this);
    sidebar->removeComponentListener (this);
    link.getChanges().removeChangeListener (this);
    link.getKnownPlugins().removeChangeListener (this);
    masterReference.clear();
}

void MainView::showPreset (const juce::ValueTree& preset)
{
    const auto focusPosition = rebuiltFocusPosition();
    removeChildComponent (header.get());
    removeChildComponent (mappingListView.get());

    header = std::make_unique<HeaderView> (pageNode (preset), undoManager, link.getKnownPlugins());
    mappingListView = std::make_unique<MappingListView> (preset, undoManager, link.getPluginParameterNames());

    // Laid out before they show, so that placing their parts asks nothing of the display.
    addChildComponent (*mappingListView, 0);
    addChildComponent (*header, 0);

    sidebar->showPreset (preset, link.getModel().getCurrentPresetBank());
    setFocusOrder();
    resized();
    mappingListView->setVisible (true);
    header->setVisible (true);

    if (focusPosition.has_value())
    {
        const auto controls = ReadingOrder (*this, overlay.get()).getAllComponents (this);
        if (!controls.empty())
            controls[juce::jmin (*focusPosition, controls.size() - 1)]->grabKeyboardFocus();
    }
}

void MainView::setFocusOrder()
{
    // The left column from the top, then the header and the grid, and the logo last.
    auto order = 0;
    for (auto* part : std::initializer_list<juce::Component*>{&sidebarButton, sidebar.get(), header.get(),
                                                              mappingListView.get(), &logoButton})
        part->setExplicitFocusOrder (++order);
}

std::optional<std::size_t> MainView::rebuiltFocusPosition()
{
    auto* focused = getCurrentlyFocusedComponent();
    if (focused == nullptr || !(header->isParentOf (focused) || mappingListView->isParentOf (focused)))
        return std::nullopt;

    const auto controls = ReadingOrder (*this, overlay.get()).getAllComponents (this);
    const auto found = std::find (controls.begin(), controls.end(), focused);
    if (found == controls.end())
        return std::nullopt;
    return (std::size_t) std::distance (controls.begin(), found);
}

std::unique_ptr<juce::ComponentTraverser> MainView::createKeyboardFocusTraverser()
{
    return std::make_unique<ReadingOrder> (*this, overlay.get());
}

bool MainView::focusFirstControl (bool first)
{
    return ReadingOrder (*this, overlay.get()).enter (first);
}

bool MainView::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress (juce::KeyPress::escapeKey))
        return closeOverlay();

    auto* focused = getCurrentlyFocusedComponent();
    return focused != nullptr && isParentOf (focused) && pressControl (*focused, key);
}

bool MainView::closeOverlay()
{
    const auto kind = overlayFor (state);
    if (overlay == nullptr || kind == OverlayKind::none)
        return false;

    // As the overlay's own buttons do: the consent is refused, the device list closed.
    if (kind == OverlayKind::consent)
        state.setProperty (IDs::analytics_enabled, false, nullptr);
    else
        state.setProperty (IDs::bluetooth_overlay_visible, false, nullptr);
    return true;
}

void MainView::mouseDown (const juce::MouseEvent&)
{
    KestrovaLookAndFeel::showFocusMarks (*this, false);
}

juce::ValueTree MainView::pageNode (const juce::ValueTree& preset) const
{
    return preset.isValid() ? preset : link.getModel().getCurrentPresetBank();
}

void MainView::setOverlay (std::unique_ptr<juce::Component> newOverlay)
{
    auto* focused = getCurrentlyFocusedComponent();
    const auto focusHere = focused != nullptr && isParentOf (focused);
    const auto focusInOverlay = focusHere && overlay != nullptr && overlay->isParentOf (focused);
    if (newOverlay != nullptr && !focusInOverlay)
        focusBeforeOverlay = focusHere ? focused : nullptr;

    if (overlay != nullptr)
        removeChildComponent (overlay.get());

    overlay = std::move (newOverlay);
    if (overlay != nullptr)
        addAndMakeVisible (*overlay);
    resized();

    // Keys must not reach a control hidden under the overlay: the focus moves onto the overlay, and
    // back to where it was once the overlay has gone.
    if (overlay != nullptr && focusHere)
    {
        if (const auto controls = ReadingOrder (*this, overlay.get()).getAllComponents (this);
            !controls.empty())
            controls.front()->grabKeyboardFocus();
    }
    else if (overlay == nullptr && focusInOverlay && focusBeforeOverlay != nullptr &&
             focusBeforeOverlay->isShowing())
    {
        focusBeforeOverlay->grabKeyboardFocus();
    }
}

void MainView::showOverlay (OverlayKind kind)
{
    if (kind == OverlayKind::consent)
        setOverlay (std::make_unique<AnalyticsOverlay> (state));
    else if (kind == OverlayKind::bluetooth)
        setOverlay (std::make_unique<BluetoothOverlay> (state));
    else
        setOverlay (nullptr);
}

void MainView::updateSidebarButton (bool sidebarVisible)
{
    const auto* svg = sidebarVisible ? BinaryData::collapse_compositethick16px_svg
                                     : BinaryData::expand_compositethick16px_svg;
    setRecolouredImages (sidebarButton, svg, Palette::text, Palette::grey57);
}

int MainView::getSidebarWidth() const
{
    return model::Root (state).sidebarVisible() ? expandedSidebarWidth : collapsedSidebarWidth;
}

void MainView::paint (juce::Graphics& g)
{
    g.fillAll (Palette::windowBackground);
    g.setColour (Palette::sidebarBackground);
    g.fillRect (getLocalBounds().removeFromLeft (juce::jmin (getWidth(), getSidebarWidth())));
}

void MainView::resized()
{
    const auto layout = mainViewLayout (getLocalBounds(), getSidebarWidth());

    sidebarButton.setBounds (layout.sidebarButton);
    sidebar->setBounds (layout.sidebar);
    header->setBounds (layout.header);
    logoButton.setBounds (layout.logo);
    tooltipArea.setBounds (layout.tooltip);
    mappingListView->setBounds (layout.mappingList);
    if (overlay != nullptr)
        overlay->setBounds (layout.overlay);
    if (bankLoadingNotice != nullptr)
        bankLoadingNotice->setBounds (getLocalBounds());
    repaint();
}

void MainView::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (&component == sidebar.get() && wasResized)
        resized();
}

void MainView::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &link.getChanges() || source == &link.getKnownPlugins())
        showPreset (link.getModel().getCurrentPreset());
}

void MainView::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (property == IDs::selected && (tree.hasType (IDs::YUVO) || tree.hasType (IDs::EMPTY_SLOT)))
    {
        showPreset (link.getModel().getCurrentPreset());
    }
    else if (tree.hasType (IDs::PRESET_BANK))
    {
        if (property == IDs::selected_id)
            showPreset (link.getModel().getCurrentPreset());
    }
    else if (tree.hasType (IDs::YUVO))
    {
        if (property == IDs::editing)
            showPreset (link.getModel().getCurrentPreset());
    }
    else if (tree.hasType (IDs::KESTROVA))
    {
        if (property == IDs::sidebar_visible)
            sidebarVisibilityChanged();
        else if (property == IDs::bluetooth_overlay_visible)
            showOverlay ((bool) tree[property] ? OverlayKind::bluetooth : OverlayKind::none);
        else if (property == IDs::analytics_enabled)
            showOverlay (state.hasProperty (property) ? OverlayKind::none : OverlayKind::consent);
        else if (property == IDs::bluetooth_status)
            bluetoothStatusChanged();
        else if (property == bankLoading)
            showBankLoading (tree.hasProperty (property));
    }
}

void MainView::showBankLoading (bool loading)
{
    if (!loading)
    {
        bankLoadingNotice.reset();
        return;
    }

    const auto isNew = bankLoadingNotice == nullptr;
    if (isNew)
    {
        bankLoadingNotice = std::make_unique<BankLoadingNotice>();
        addAndMakeVisible (*bankLoadingNotice);
        bankLoadingNotice->setBounds (getLocalBounds());
    }
    bankLoadingNotice->setProgress (state[bankLoading], state[bankLoadingTotal]);

    // The bank takes the current one's place in one turn of the message loop: the notice must reach
    // the screen before it.
    if (isNew)
        paintNow (*this);
}

void MainView::sidebarVisibilityChanged()
{
    const auto visible = model::Root (state).sidebarVisible();
    for (auto slot : getChildrenOfType (state.getChildWithName (IDs::DEVICES), IDs::YUVO))
        slot.setProperty (IDs::settings_visible, false, nullptr);

    sidebar->setSize (getSidebarWidth(), sidebar->getHeight());
    updateSidebarButton (visible);
    resized();
}

void MainView::bluetoothStatusChanged()
{
    // The adapter may report from its own thread: the alert is raised or closed on the message
    // thread, for the status as it is by then.
    juce::MessageManager::callAsync (
        [weak = juce::WeakReference<MainView> (this)]
        {
            if (weak == nullptr)
                return;

            const auto status = model::Root (weak->state).bluetoothStatus();
            if (!status)
                return;

            if (*status != 2)
                weak->alerts->showBluetoothAlert (*status);
            else
                weak->alerts->dropBluetoothAlert();
        });
}

void MainView::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child)
{
    // A bank that takes the place of the shown one (a controller's bank reset to its default, or
    // that reset undone) brings another current preset without any selection changing.
    if (child.hasType (IDs::PRESET_BANK) && child == link.getModel().getCurrentPresetBank())
        triggerAsyncUpdate();
}

void MainView::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int)
{
    if (child.hasType (IDs::YUVO) && model::Controller (child).selected())
        showPreset (link.getModel().getCurrentPreset());
}

void MainView::handleAsyncUpdate()
{
    showPreset (link.getModel().getCurrentPreset());
}
