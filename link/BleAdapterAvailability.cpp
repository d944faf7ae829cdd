#include "link/BleAdapterAvailability.h"

#include "core/IdentifiersBluetooth.h"
#include "link/BleAdapterSupport.h"

using BleAdapterSupport::whileAlive;

BleAdapterAvailability::BleAdapterAvailability (juce::ValueTree adapterTree, ble::Backend& backendToUse)
    : tree (std::move (adapterTree))
    , backend (backendToUse)
{
}

BleAdapterAvailability::~BleAdapterAvailability()
{
    masterReference.clear();
}

void BleAdapterAvailability::start()
{
    logMessage ("Querying Bluetooth adapters");
    backend.findAdapters (whileAlive (this, [] (BleAdapterAvailability& self, ble::AsyncStatus status,
                                                int count) { self.adaptersFound (status, count); }));
}

void BleAdapterAvailability::adaptersFound (ble::AsyncStatus status, int count)
{
    if (status == ble::AsyncStatus::completed && count > 0)
    {
        logMessage ("Requesting access to default Bluetooth adapter");
        backend.getDefaultAdapter (
            whileAlive (this, [] (BleAdapterAvailability& self, ble::AsyncStatus adapterStatus,
                                  std::shared_ptr<ble::Adapter> adapter)
                        { self.defaultAdapterReceived (adapterStatus, adapter); }));
        return;
    }

    if (status == ble::AsyncStatus::completed)
        logMessage ("No Bluetooth adapter found");
    else
        logMessage ("Query failed: {}", BleText::asyncStatusText (status));

    setStatus (0);
}

void BleAdapterAvailability::defaultAdapterReceived (ble::AsyncStatus status,
                                                     const std::shared_ptr<ble::Adapter>& adapter)
{
    if (status != ble::AsyncStatus::completed || adapter == nullptr)
    {
        setStatus (0);
        return;
    }

    const auto addressText = BleText::addressToText (adapter->getAddress());

    if (!adapter->isLowEnergySupported())
    {
        logMessage ("Adapter ({}) does not support Bluetooth LE", addressText);
        setStatus (0);
        return;
    }

    logMessage ("Requesting access to radio for adapter: {}, LE is supported", addressText);
    adapter->getRadio (whileAlive (this, [] (BleAdapterAvailability& self, ble::AsyncStatus radioStatus,
                                             std::shared_ptr<ble::Radio> newRadio)
                                   { self.radioReceived (radioStatus, std::move (newRadio)); }));
}

void BleAdapterAvailability::radioReceived (ble::AsyncStatus status, std::shared_ptr<ble::Radio> newRadio)
{
    if (status != ble::AsyncStatus::completed || newRadio == nullptr)
    {
        logMessage ("Failed to get access to radio");
        setStatus (0);
        return;
    }

    radio = std::move (newRadio);
    radioSubscription = radio->onStateChanged (
        whileAlive (this, [] (BleAdapterAvailability& self) { self.setStatusFromRadio(); }));
    setStatusFromRadio();
}

void BleAdapterAvailability::setStatusFromRadio()
{
    switch (radio->getState())
    {
        case ble::RadioState::on:
            setStatus (2);
            break;
        case ble::RadioState::off:
            setStatus (1);
            break;
        case ble::RadioState::unknown:
        case ble::RadioState::disabled:
            setStatus (0);
            break;
    }
}

void BleAdapterAvailability::setStatus (int status)
{
    tree.setProperty (IDs::status, status, nullptr);
}
