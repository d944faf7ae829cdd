#include "ui/views/BluetoothOverlay.h"

#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"
#include "core/ModelViews.h"

namespace
{
void fillWhenHovered (juce::Graphics& g, juce::Button& button, const juce::Colour& colour, bool highlighted,
                      bool down)
{
    if (highlighted || down)
    {
        g.setColour (colour);
        g.fillRect (button.getLocalBounds().toFloat());
    }
}
} // namespace

DeviceRowLook describeDeviceRow (const juce::ValueTree& device)
{
    DeviceRowLook look;
    look.text = device[IDs::name].toString();
    if (model::BluetoothDevice (device).isConnected())
        look.text << " - Connected";

    look.clickable = model::BluetoothDevice (device).isAvailable();
    look.alpha = look.clickable ? 1.0f : 0.6f;
    look.showsDisconnect = model::BluetoothDevice (device).autoconnect();
    return look;
}

void BluetoothOverlay::LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                          const juce::Colour& backgroundColour,
                                                          bool highlighted, bool down)
{
    fillWhenHovered (g, button, backgroundColour, highlighted, down);
}

BluetoothOverlay::BluetoothOverlay (juce::ValueTree stateTree)
    : state (std::move (stateTree))
{
    setLookAndFeel (&lookAndFeel);

    addAndMakeVisible (title);
    addAndMakeVisible (viewport);
    addAndMakeVisible (closeButton);

    // The main view deletes the overlay as this write lands: it must be the handler's last act.
    closeButton.onClick = [this]
    {
        auto root = state;
        root.setProperty (IDs::bluetooth_overlay_visible, false, nullptr);
    };

    title.setJustificationType (juce::Justification::centred);
    viewport.setScrollBarsShown (false, false, true, false);
    viewport.setViewedComponent (new BluetoothDeviceList (state), true);
}

BluetoothOverlay::~BluetoothOverlay()
{
    setLookAndFeel (nullptr);
}

void BluetoothOverlay::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId).withAlpha (0.9f));
}

void BluetoothOverlay::resized()
{
    auto inner = getLocalBounds().reduced (getWidth() / 4, getHeight() / 4);
    title.setBounds (inner.removeFromTop (50));
    closeButton.setBounds (inner.removeFromBottom (40));
    viewport.setBounds (inner);

    if (auto* list = viewport.getViewedComponent())
        list->setSize (inner.getWidth(), list->getHeight());
}

BluetoothOverlay::BluetoothDeviceList::BluetoothDeviceList (juce::ValueTree stateTree)
    : state (std::move (stateTree))
{
    state.addListener (this);
    rebuild();
}

BluetoothOverlay::BluetoothDeviceList::~BluetoothDeviceList()
{
    state.removeListener (this);
}

void BluetoothOverlay::BluetoothDeviceList::rebuild()
{
    removeAllChildren();
    buttons.clear();

    for (auto device : state.getChildWithName (IDs::BLUETOOTH_DEVICES))
        addAndMakeVisible (buttons.add (new Button (device)));

    setSize (getWidth(), buttons.size() * 40);
    resized();
}

void BluetoothOverlay::BluetoothDeviceList::resized()
{
    auto area = getLocalBounds();
    for (auto* button : buttons)
        button->setBounds (area.removeFromTop (40));
}

void BluetoothOverlay::BluetoothDeviceList::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child)
{
    if (child.hasType (IDs::BLUETOOTH_DEVICE))
        triggerAsyncUpdate();
}

void BluetoothOverlay::BluetoothDeviceList::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child,
                                                                   int)
{
    if (child.hasType (IDs::BLUETOOTH_DEVICE))
        triggerAsyncUpdate();
}

void BluetoothOverlay::BluetoothDeviceList::handleAsyncUpdate()
{
    rebuild();
}

BluetoothOverlay::BluetoothDeviceList::Button::Button (juce::ValueTree deviceTree)
    : device (std::move (deviceTree))
{
    setLookAndFeel (&lookAndFeel);

    addAndMakeVisible (deviceButton);
    addAndMakeVisible (disconnectButton);
    disconnectButton.setVisible (describeDeviceRow (device).showsDisconnect);

    update();

    deviceButton.onClick = [this] { device.setProperty (IDs::autoconnect, true, nullptr); };
    disconnectButton.onClick = [this] { device.setProperty (IDs::autoconnect, false, nullptr); };

    device.addListener (this);
    addMouseListener (this, true);
}

BluetoothOverlay::BluetoothDeviceList::Button::~Button()
{
    setLookAndFeel (nullptr);
    removeMouseListener (this);
    device.removeListener (this);
}

void BluetoothOverlay::BluetoothDeviceList::Button::update()
{
    const auto look = describeDeviceRow (device);
    deviceButton.setButtonText (look.text);
    deviceButton.setEnabled (look.clickable);
    setAlpha (look.alpha);
}

void BluetoothOverlay::BluetoothDeviceList::Button::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void BluetoothOverlay::BluetoothDeviceList::Button::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void BluetoothOverlay::BluetoothDeviceList::Button::paint (juce::Graphics& g)
{
    if (isMouseOver (true))
        g.fillAll (getLookAndFeel().findColour (juce::TextButton::buttonColourId));
}

void BluetoothOverlay::BluetoothDeviceList::Button::resized()
{
    const auto side = juce::jmin (getWidth(), getHeight());
    if (disconnectButton.isVisible())
        disconnectButton.setBounds (getLocalBounds().removeFromRight (side));
    deviceButton.setBounds (getLocalBounds());
}

void BluetoothOverlay::BluetoothDeviceList::Button::valueTreePropertyChanged (
    juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != device)
        return;

    if (property == IDs::status || property == IDs::is_available || property == IDs::is_connected)
        triggerAsyncUpdate();
    else if (property == IDs::autoconnect)
    {
        disconnectButton.setVisible (describeDeviceRow (device).showsDisconnect);
        resized();
    }
}

void BluetoothOverlay::BluetoothDeviceList::Button::handleAsyncUpdate()
{
    update();
}
