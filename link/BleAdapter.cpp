#include "link/BleAdapter.h"

#include "core/IdentifiersBluetooth.h"
#include "link/BleAdapterAvailability.h"
#include "link/BleText.h"

// Dispatches the command children of the adapter tree to the part that serves them.
class BleAdapter::Impl final : private juce::ValueTree::Listener
{
public:
    Impl (juce::ValueTree adapterTree, ble::Backend& backend, ble::Executor& executor, ble::Clock& clock)
        : tree (std::move (adapterTree))
        , connections (tree, backend, executor)
        , discovery (tree, backend, executor, clock, connections)
        , availability (tree, backend)
    {
        tree.addListener (this);
        availability.start();
    }

    ~Impl() override { tree.removeListener (this); }

    BleAdapterConnections& getConnections() { return connections; }

    // Hands the completion to the SCAN command about to be added.
    void setNextScanDone (ScanDone done) { nextScanDone = std::move (done); }

private:
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override
    {
        if (child.hasType (IDs::DISCOVER_SERVICES))
            connections.discoverServices (parent);
        else if (child.hasType (IDs::DISCOVER_CHARACTERISTICS))
            connections.discoverCharacteristics (parent);
        else if (child.hasType (IDs::ENABLE_NOTIFICATIONS) || child.hasType (IDs::ENABLE_INDICATIONS))
            connections.enableNotifications (parent, child.hasType (IDs::ENABLE_INDICATIONS));
        else if (child.hasType (IDs::SCAN))
            scanCommand (child);
    }

    void scanCommand (const juce::ValueTree& command)
    {
        // A SCAN added to the tree by anyone but scan() has no completion.
        auto done = std::exchange (nextScanDone, nullptr);

        if (!static_cast<bool> (command[IDs::should_start]))
        {
            discovery.stopScan (std::move (done));
            return;
        }

        std::vector<juce::Uuid> filter;
        for (const auto& service : command)
            filter.emplace_back (service[IDs::uuid].toString());

        discovery.startScan (std::move (filter), std::move (done));
    }

    juce::ValueTree tree;
    // Destroyed in reverse: the watchers stop before the devices close.
    BleAdapterConnections connections;
    BleAdapterDiscovery discovery;
    BleAdapterAvailability availability;
    ScanDone nextScanDone;
};

//==============================================================================
BleAdapter::BleAdapter (juce::ValueTree::Listener* listener, ble::Backend& backend,
                        ble::Executor& executorToUse, ble::Clock& clockToUse)
    : state (IDs::BLUETOOTH_ADAPTER)
    , adapterExecutor (executorToUse)
    , adapterClock (clockToUse)
{
    if (listener != nullptr)
        state.addListener (listener);

    impl = std::make_unique<Impl> (state, backend, adapterExecutor, adapterClock);
}

BleAdapter::~BleAdapter()
{
    impl.reset();
}

juce::ValueTree BleAdapter::connect (const juce::ValueTree& device, BleDevice::Callbacks callbacks)
{
    impl->getConnections().connect (device, std::move (callbacks));
    return device;
}

void BleAdapter::disconnect (const juce::ValueTree& device)
{
    impl->getConnections().disconnect (device);
}

void BleAdapter::disconnectAfter (const juce::ValueTree& device, const juce::Uuid& characteristic,
                                  gsl::span<const std::byte> lastWrite, bool withResponse)
{
    impl->getConnections().disconnectAfter (device, characteristic, lastWrite, withResponse, closeTimeoutMs);
}

void BleAdapter::scan (bool shouldStart, const std::vector<juce::Uuid>& services, ScanDone done)
{
    juce::ValueTree command (IDs::SCAN);
    command.setProperty (IDs::should_start, shouldStart, nullptr);

    for (const auto& service : services)
    {
        juce::ValueTree child (IDs::SERVICE);
        child.setProperty (IDs::uuid, BleText::uuidText (service), nullptr);
        command.appendChild (child, nullptr);
    }

    impl->setNextScanDone (std::move (done));
    state.appendChild (command, nullptr);
    state.removeChild (command, nullptr);
}

int BleAdapter::getMaxPdu (const juce::ValueTree& device)
{
    return static_cast<int> (device[IDs::max_pdu_size]);
}

void BleAdapter::writeCharacteristic (const juce::ValueTree& device, BleAdapter& adapter,
                                      const juce::Uuid& characteristic, gsl::span<const std::byte> bytes,
                                      bool withResponse)
{
    adapter.impl->getConnections().write (device, characteristic, bytes, withResponse);
}

void BleAdapter::writeCharacteristic (const juce::String& address, const juce::Uuid& characteristic,
                                      gsl::span<const std::byte> bytes, bool withResponse)
{
    impl->getConnections().write (address, characteristic, bytes, withResponse);
}

void BleAdapter::dropUnsentWrites (const juce::ValueTree& device, const juce::Uuid& characteristic)
{
    impl->getConnections().dropUnsentWrites (device, characteristic);
}

juce::String BleAdapter::addressToText (ble::Address address)
{
    return BleText::addressToText (address);
}

ble::Address BleAdapter::addressFromText (const juce::String& text)
{
    return BleText::addressFromText (text);
}
