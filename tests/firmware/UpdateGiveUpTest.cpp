#include "UpdateHarness.h"

#include <gtest/gtest.h>

#include <optional>

using namespace firmware_test;

// From the second object on the bootloader keeps none of the packets it is sent and answers where it
// stood: each receipt, and each answer to the Select that asks why the burst was not taken. It does so
// for four answers and then keeps the packets again, or for good: four answers without progress are
// waited out, the fifth ends the update. Objects of two whole bursts at this MTU (10 packets of 244
// bytes) keep checksum requests out of the answers.
TEST (FirmwareUpdater, TheFifthAnswerWithoutProgressEndsTheUpdate)
{
    struct Case
    {
        std::optional<int> answersLost;
        int answersWithoutProgress;
        juce::String error;
    };

    const Case cases[] = {{4, 4, {}}, {std::nullopt, 5, noProgress}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.answersWithoutProgress << " answers without progress");
        sim::DfuTarget::Options options;
        options.dataObjectSize = 2 * 2440;
        UpdateHarness harness (10000, options);
        auto& target = *harness.target;
        auto losing = false, lost = false;
        auto withoutProgress = 0;

        target.onStep = [&] (const sim::DfuTarget::Step& step)
        {
            if (!lost && step.characteristic == sim::DfuTarget::packet &&
                target.getHeldBytes() == options.dataObjectSize)
                lost = losing = target.faults.dataPacketsLost = true;

            // Told before it goes out, so that the answer the update stops on counts and none after it.
            if (step.kind == sim::DfuTarget::StepKind::answer && lost && harness.error().isEmpty() &&
                target.getHeldBytes() == options.dataObjectSize)
                ++withoutProgress;
        };
        target.faults.dropAfterAnswer = [&] (const sim::DfuTarget::Answer&)
        {
            if (losing && withoutProgress == c.answersLost)
                losing = target.faults.dataPacketsLost = false;

            return false;
        };

        harness.offerAndStart();
        harness.run();

        ASSERT_TRUE (lost);
        EXPECT_EQ (withoutProgress, c.answersWithoutProgress);
        EXPECT_EQ (harness.error(), c.error);
        EXPECT_EQ (harness.finished(), c.error.isEmpty());

        if (harness.finished())
        {
            EXPECT_EQ (target.getActivatedImage(), harness.firmware);
        }
    }
}
