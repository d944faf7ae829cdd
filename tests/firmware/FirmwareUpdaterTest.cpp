#include "UpdateHarness.h"

#include <gtest/gtest.h>

using namespace firmware_test;

TEST (FirmwareUpdater, Placeholder)
{
    UpdateHarness harness;
    harness.offerAndStart();
    harness.run();
    EXPECT_EQ (harness.error(), "");
    EXPECT_TRUE (harness.finished());
    EXPECT_TRUE (harness.target->hasActivated());
    EXPECT_TRUE (harness.target->checkInvariants().isEmpty());
}
