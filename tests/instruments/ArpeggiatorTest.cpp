#include "instruments/Arpeggiator.h"

#include <gtest/gtest.h>

namespace
{
struct NoteEvent
{
    bool on;
    int note;
    int sample;
};

std::vector<NoteEvent> eventsOf (const juce::MidiBuffer& midi)
{
    std::vector<NoteEvent> events;
    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        if (message.isNoteOnOrOff())
            events.push_back ({message.isNoteOn(), message.getNoteNumber(), metadata.samplePosition});
    }
    return events;
}

class ArpeggiatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        arp.prepare (48000.0);
        arp.setRate (1.0f); // 1200 samples a step
    }

    void press (std::initializer_list<int> keys)
    {
        juce::MidiBuffer midi;
        for (const auto key : keys)
            midi.addEvent (juce::MidiMessage::noteOn (1, key, 0.5f), 0);
        arp.process (midi, 1);
    }

    // Note-ons of the next `count` steps, in blocks of 256 samples.
    std::vector<int> play (size_t count)
    {
        std::vector<int> notes;
        for (int guard = 0; notes.size() < count && guard < 10000; ++guard)
        {
            juce::MidiBuffer midi;
            arp.process (midi, 256);
            for (const auto& event : eventsOf (midi))
                if (event.on)
                    notes.push_back (event.note);
        }
        return notes;
    }

    Arpeggiator arp;
};
} // namespace

TEST_F (ArpeggiatorTest, PatternsWalkTheHeldKeysAndOctaves)
{
    struct Case
    {
        Arpeggiator::Mode mode;
        int range;
        std::initializer_list<int> keys;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {Arpeggiator::up, 1, {60, 64, 67}, {60, 64, 67, 72, 76, 79, 60}},
        {Arpeggiator::down, 1, {60, 64, 67}, {60, 79, 76, 72, 67, 64, 60, 79}},
        {Arpeggiator::upDown, 1, {60, 64, 67}, {60, 64, 67, 72, 76, 79, 76, 72, 67, 64, 60, 64}},
        {Arpeggiator::asPlayed, 1, {67, 60, 64}, {67, 60, 64, 79, 72, 76, 67}},
        {Arpeggiator::upDown, 1, {50}, {50, 62, 62, 50, 50, 62}},
        {Arpeggiator::up, 0, {60, 64}, {60, 64, 60, 64}},
        {Arpeggiator::up, 2, {60}, {60, 72, 84, 60}},
    };
    for (const auto& c : cases)
    {
        arp.setMode (static_cast<float> (c.mode));
        arp.setRange (static_cast<float> (c.range));
        arp.prepare (48000.0);
        arp.setOn (1.0f);
        press (c.keys);
        EXPECT_EQ (play (c.expected.size()), c.expected) << "mode " << c.mode << " range " << c.range;
        arp.setOn (0.0f);
    }
}

TEST_F (ArpeggiatorTest, StepLengthFollowsRateAndSampleRate)
{
    const std::tuple<float, int, int> cases[] = {{0.0f, 12128, 13200}, {0.1f, 11025, 12000},
                                                 {0.25f, 9372, 10200}, {0.5f, 6616, 7201},
                                                 {0.75f, 3859, 4200},  {1.0f, 1103, 1200}};
    for (const auto& [rate, at44, at48] : cases)
    {
        arp.setRate (rate);
        arp.prepare (44100.0);
        EXPECT_EQ (arp.stepLength(), at44) << rate;
        arp.prepare (48000.0);
        EXPECT_EQ (arp.stepLength(), at48) << rate;
    }
}

TEST_F (ArpeggiatorTest, StepLandsInsideTheBlockWhereItFalls)
{
    arp.setRate (0.1f); // 12000 samples
    arp.setOn (1.0f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
    std::vector<NoteEvent> events;
    int start = 0;
    for (; start < 12800; start += 512)
    {
        arp.process (midi, 512);
        for (const auto& event : eventsOf (midi))
            events.push_back ({event.on, event.note, start + event.sample});
        midi.clear();
    }
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].sample, 12000);
}

TEST_F (ArpeggiatorTest, KeyZeroIsTurnedOffAtTheNextStep)
{
    arp.setRange (0.0f);
    arp.setOn (1.0f);
    press ({0});
    play (1);
    juce::MidiBuffer midi;
    std::vector<NoteEvent> events;
    while (events.empty())
    {
        arp.process (midi, 256);
        events = eventsOf (midi);
        midi.clear();
    }
    ASSERT_EQ (events.size(), 2u);
    EXPECT_FALSE (events[0].on);
    EXPECT_EQ (events[0].note, 0);
    EXPECT_TRUE (events[1].on);
}

TEST_F (ArpeggiatorTest, NotesAboveTheMidiRangeFoldDownByOctaves)
{
    const std::pair<int, std::vector<int>> cases[] = {{120, {120, 120, 120, 120}},
                                                      {110, {110, 122, 122, 110}}};
    for (const auto& [key, expected] : cases)
    {
        arp.setRange (2.0f);
        arp.prepare (48000.0);
        arp.setOn (1.0f);
        press ({key});
        EXPECT_EQ (play (expected.size()), expected) << key;
    }
}

TEST_F (ArpeggiatorTest, ProcessingBeforePrepareIsHarmless)
{
    Arpeggiator fresh;
    fresh.setOn (1.0f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
    fresh.process (midi, 512);
    EXPECT_EQ (fresh.stepLength(), 0);
    EXPECT_TRUE (midi.isEmpty());
}

TEST_F (ArpeggiatorTest, SwitchingOffWhileOffRestrikesTheHeldKeys)
{
    press ({64, 60});
    arp.setOn (0.0f);
    juce::MidiBuffer midi;
    arp.process (midi, 256);
    const auto events = eventsOf (midi);
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].note, 60);
    EXPECT_EQ (events[1].note, 64);
    for (const auto& event : events)
        EXPECT_TRUE (event.on && event.sample == 0);
    midi.clear();
    arp.process (midi, 256);
    EXPECT_TRUE (midi.isEmpty());
}

TEST_F (ArpeggiatorTest, KeyTrackingHonoursAllNotesOffAndIgnoresBadBytes)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 1); // twice: held once
    midi.addEvent (juce::MidiMessage::allNotesOff (3), 2);
    midi.addEvent (juce::MidiMessage::noteOn (1, 62, 0.5f), 3); // after all-notes-off: not tracked
    arp.process (midi, 256);

    const juce::uint8 malformed[] = {0x90, 0xc5, 0x40};
    juce::MidiBuffer more;
    more.addEvent (malformed, 3, 0);
    more.addEvent (juce::MidiMessage::noteOn (1, 65, 0.5f), 1);
    arp.process (more, 256);

    arp.setOn (1.0f);
    EXPECT_EQ (play (3), (std::vector<int>{65, 77, 65}));
}

TEST_F (ArpeggiatorTest, WhileOnIncomingMidiIsReplaced)
{
    arp.setOn (1.0f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
    arp.process (midi, 256);
    EXPECT_TRUE (midi.isEmpty());
}

TEST_F (ArpeggiatorTest, ModeChangeTurnsTheDirection)
{
    arp.setOn (1.0f);
    press ({60, 64, 67});
    EXPECT_EQ (play (2), (std::vector<int>{60, 64}));
    arp.setMode (static_cast<float> (Arpeggiator::down));
    EXPECT_EQ (play (3), (std::vector<int>{67, 64, 60}));
    arp.setMode (static_cast<float> (Arpeggiator::asPlayed));
    // DOWN wrapped into the upper octave, so AS PLAYED climbs on from there.
    EXPECT_EQ (play (2), (std::vector<int>{79, 60}));
}

TEST_F (ArpeggiatorTest, ReleasingEveryKeyEndsTheNoteAtTheNextStep)
{
    arp.setOn (1.0f);
    press ({60});
    play (1);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    std::vector<NoteEvent> events;
    for (int block = 0; block < 12; ++block)
    {
        arp.process (midi, 256);
        for (const auto& event : eventsOf (midi))
            events.push_back (event);
        midi.clear();
    }
    ASSERT_EQ (events.size(), 1u);
    EXPECT_FALSE (events[0].on);
    EXPECT_EQ (events[0].note, 60);
}

TEST_F (ArpeggiatorTest, SwitchingOffEndsTheSoundingNoteOnce)
{
    arp.setOn (1.0f);
    press ({60, 64});
    EXPECT_EQ (play (3), (std::vector<int>{60, 64, 72}));

    arp.setOn (0.0f);
    juce::MidiBuffer midi;
    arp.process (midi, 256);
    const auto events = eventsOf (midi);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_FALSE (events[0].on);
    EXPECT_EQ (events[0].note, 72);

    // Forgotten: switching on again sends no second note-off before the next note.
    arp.setOn (1.0f);
    std::vector<NoteEvent> later;
    for (int block = 0; block < 10 && later.empty(); ++block)
    {
        midi.clear();
        arp.process (midi, 256);
        later = eventsOf (midi);
    }
    ASSERT_EQ (later.size(), 1u);
    EXPECT_TRUE (later[0].on);
    EXPECT_EQ (later[0].note, 76);
}
