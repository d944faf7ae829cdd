#include "core/IdentifiersBluetooth.h"
#include "core/IdentifiersModel.h"

#include <vector>

// The copies of this source file, handed to the test in another one.
std::vector<juce::Identifier> identifiersFromOtherUnit()
{
    return {IDs::MAPPING, IDs::windowX, IDs::BLUETOOTH_DEVICE};
}
