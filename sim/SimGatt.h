#pragma once

#include "platform/ble/BleBackend.h"

#include <memory>

namespace sim
{
class SimPeer;
class SimulatedBluetooth;

// A simulated peer as the system hands it out: its device with its services and characteristics, each
// request subject to the simulation's faults, and its GATT session.
std::shared_ptr<ble::Device> makeSimDevice (SimulatedBluetooth& simulation, SimPeer& peer);
std::shared_ptr<ble::GattSession> makeSimSession (SimPeer& peer);
} // namespace sim
