#include "link/BleText.h"

#include <gtest/gtest.h>

TEST (BleTextTest, StatusTextsNameEveryValueAndUnknownOnes)
{
    const std::vector<std::pair<ble::AsyncStatus, juce::String>> asyncCases{
        {ble::AsyncStatus::started, "Started"},          {ble::AsyncStatus::completed, "Completed"},
        {ble::AsyncStatus::canceled, "Canceled"},        {ble::AsyncStatus::error, "Error"},
        {static_cast<ble::AsyncStatus> (99), "Unknown"},
    };
    for (const auto& [status, text] : asyncCases)
        EXPECT_EQ (BleText::asyncStatusText (status), text);

    const std::vector<std::pair<ble::CommunicationStatus, juce::String>> communicationCases{
        {ble::CommunicationStatus::success, "Success"},
        {ble::CommunicationStatus::unreachable, "Unreachable"},
        {ble::CommunicationStatus::protocolError, "ProtocolError"},
        {ble::CommunicationStatus::accessDenied, "AccessDenied"},
        {static_cast<ble::CommunicationStatus> (99), "Unknown"},
    };
    for (const auto& [status, text] : communicationCases)
        EXPECT_EQ (BleText::communicationStatusText (status), text);
}
