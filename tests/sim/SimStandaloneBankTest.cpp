#include "sim/SimStandaloneBank.h"

#include <gtest/gtest.h>

namespace
{
using Bytes = sim::SimStandaloneBank::Bytes;
using Fault = sim::SimStandaloneBank::Fault;

struct Answers
{
    sim::SimStandaloneBank::Answer collect()
    {
        return [this] (std::uint8_t id, Bytes payload) { received.emplace_back (id, std::move (payload)); };
    }

    std::vector<std::pair<std::uint8_t, Bytes>> received;
};
} // namespace

TEST (SimStandaloneBank, AnswersCountAndRequestsWithTheirEcho)
{
    sim::SimStandaloneBank bank;
    const Bytes a{0xaa}, b{0xbb}, c{0xcc};
    bank.setRecords ({a, b});
    Answers answers;

    const struct
    {
        std::uint8_t id;
        Bytes payload;
        Bytes answer;
        std::vector<Bytes> records;
    } steps[]{
        {124, {}, {2}, {a, b}},
        {126, {5, 1, 0}, {5, 1, 0, 0xbb}, {a, b}},
        {126, {0, 2, 0, 0xcc}, {0, 2, 0}, {a, b, c}},
        {126, {4, 2, 0}, {4, 2, 0}, {c, a, b}},
        {126, {1, 0, 0, 0xdd}, {1, 0, 0}, {{0xdd}, a, b}},
        {126, {2, 1, 0}, {2, 1, 0}, {{0xdd}, b}},
        {126, {3, 0, 0}, {3, 0, 0}, {}},
        {126, {5, 0, 0}, {5, 0, 0}, {}},
    };

    for (const auto& step : steps)
    {
        answers.received.clear();
        EXPECT_TRUE (bank.handle (step.id, step.payload, answers.collect()));
        ASSERT_EQ (answers.received.size(), 1u);
        EXPECT_EQ (answers.received[0].first, step.id);
        EXPECT_EQ (answers.received[0].second, step.answer);
        EXPECT_EQ (bank.getRecords(), step.records);
    }

    EXPECT_FALSE (bank.handle (114, {}, answers.collect()));
}

TEST (SimStandaloneBank, FaultsSpoilTheNextAnswersToOneId)
{
    sim::SimStandaloneBank bank;
    bank.setRecords ({{0xaa}});
    Answers answers;

    bank.failNext (126, Fault::wrongEcho);
    bank.handle (124, {}, answers.collect());
    bank.handle (126, {5, 0, 0}, answers.collect());
    bank.failNext (126, Fault::shortAnswer);
    bank.handle (126, {5, 0, 0}, answers.collect());
    bank.failNext (124, Fault::shortAnswer);
    bank.handle (124, {}, answers.collect());
    bank.failNext (126, Fault::lost, 2);
    bank.handle (126, {5, 0, 0}, answers.collect());
    bank.handle (126, {5, 0, 0}, answers.collect());
    bank.handle (126, {5, 0, 0}, answers.collect());

    const std::vector<std::pair<std::uint8_t, Bytes>> expected{
        {124, {1}}, {126, {5, 1, 0, 0xaa}}, {126, {5, 0}}, {124, {}}, {126, {5, 0, 0, 0xaa}}};
    EXPECT_EQ (answers.received, expected);
}

TEST (SimStandaloneBank, CannedRecordLaidOutByHand)
{
    const auto record = sim::SimStandaloneBank::cannedRecord ("Pad", 2);
    ASSERT_EQ (record.size(), 53u);
    EXPECT_EQ (Bytes (record.begin(), record.begin() + 4), (Bytes{'P', 'a', 'd', 0}));
    EXPECT_EQ (Bytes (record.begin() + 17, record.begin() + 28), (Bytes{0, 0, 0, 1, 2, 0, 0, 0, 0, 5, 1}));
    EXPECT_EQ (Bytes (record.end() - 13, record.end()),
               (Bytes{3, 9, 0, 0, 0, 0x90, 0x3c, 0x7f, 0, 0, 0, 0, 0}));
}
