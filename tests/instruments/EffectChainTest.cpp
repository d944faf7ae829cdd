#include "instruments/InstrumentEffectChain.h"
#include "instruments/TriggerQueue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST (Overdrive, SmallSignalGainFollowsTheDrive)
{
    struct Case
    {
        float drive; // the parameter; the stage takes its cube
        double gain;
    };
    const Case cases[] = {{0.0f, 0.0}, {0.25f, 0.0251}, {0.5f, 0.2353}, {0.75f, 0.8918}};
    for (const auto& c : cases)
    {
        Overdrive stage;
        const auto d = c.drive * c.drive * c.drive;
        std::vector<float> run (64, 0.001f);
        stage.process (run.data(), 64, d); // the gains ramp in over the first run
        std::fill (run.begin(), run.end(), 0.001f);
        stage.process (run.data(), 64, d);
        EXPECT_NEAR (run.back() / 0.001, c.gain, 0.05 * c.gain + 1.0e-9) << c.drive;
    }

    Overdrive full;
    std::vector<float> loud (8, 0.2f);
    full.process (loud.data(), 8, 1.0f);
    full.process (loud.data(), 8, 1.0f);
    EXPECT_FLOAT_EQ (loud.back(), 1.0f);
}

TEST (InstrumentEffectChain, OneKnobMovesOneFilterAndOpensTheOther)
{
    struct Case
    {
        std::vector<float> settings;
        float lowPassHz, highPassHz;
    };
    const Case cases[] = {
        {{0.0f}, 100.0f, 100.0f},
        {{0.1f}, 348.7f, 100.0f},
        {{0.25f}, 2557.2f, 100.0f},
        {{0.4f}, 8056.8f, 100.0f},
        {{0.5f}, 14000.0f, 100.0f},
        {{0.75f}, 14000.0f, 2557.2f},
        {{1.0f}, 14000.0f, 14000.0f},
        // Straight from a closed low-pass to a raised high-pass: the low-pass opens again.
        {{0.2f, 0.8f}, 14000.0f, 3976.1f},
        {{0.8f, 0.2f}, 1506.6f, 100.0f},
    };
    for (const auto& c : cases)
    {
        InstrumentEffectChain chain;
        for (auto value : c.settings)
            chain.setCutoff (value);
        EXPECT_NEAR (chain.getLowPassHz(), c.lowPassHz, 0.1f) << c.settings.back();
        EXPECT_NEAR (chain.getHighPassHz(), c.highPassHz, 0.1f) << c.settings.back();
    }
}

TEST (TriggerQueue, KeepsEveryTriggerFromManyThreadsUpToItsCapacity)
{
    TriggerQueue<int, 256> queue;
    std::atomic<bool> done{false};
    std::vector<int> received;
    std::thread consumer (
        [&]
        {
            int value = 0;
            for (;;)
            {
                if (queue.pop (value))
                    received.push_back (value);
                else if (done.load())
                    break;
            }
        });

    std::vector<std::thread> producers;
    for (int t = 0; t < 4; ++t)
        producers.emplace_back (
            [&queue, t]
            {
                for (int i = 0; i < 64; ++i)
                    queue.push (t * 1000 + i);
            });
    for (auto& p : producers)
        p.join();
    done.store (true);
    consumer.join();

    int value = 0;
    while (queue.pop (value))
        received.push_back (value);
    EXPECT_EQ (received.size(), 256u);
    EXPECT_EQ (queue.getDroppedCount(), 0u);
}

TEST (TriggerQueue, DropsAndCountsWhatAFullQueueCannotHold)
{
    TriggerQueue<int, 8> queue;
    for (int i = 0; i < 11; ++i)
        queue.push (i);
    EXPECT_EQ (queue.getDroppedCount(), 3u);

    std::vector<int> received;
    int value = 0;
    while (queue.pop (value))
        received.push_back (value);
    EXPECT_EQ (received, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE (queue.push (42));
    queue.discardAll();
    EXPECT_FALSE (queue.pop (value));
}
