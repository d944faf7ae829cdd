#include "instruments/Arpeggiator.h"

namespace
{
constexpr int numKeys = 128;
} // namespace

Arpeggiator::Arpeggiator()
{
    // Room for every key, so that tracking never allocates on the audio thread.
    heldKeys.reserve (numKeys);
    asPlayedKeys.reserve (numKeys);
}

void Arpeggiator::setMode (float value) noexcept
{
    mode.store (static_cast<int> (value));
    modeChanged.store (true);
}

void Arpeggiator::setRange (float value) noexcept
{
    range.store (static_cast<int> (value));
}

void Arpeggiator::setRate (float value) noexcept
{
    rate.store (value);
}

void Arpeggiator::setOn (float value) noexcept
{
    const auto nowOn = value > 0.0f;
    const auto wasOn = on.exchange (nowOn);
    // Switching off while already off plays the held keys again, straight to the voices.
    restrikeRequest.store (!nowOn && !wasOn);
}

void Arpeggiator::prepare (double newSampleRate)
{
    sampleRate = static_cast<float> (newSampleRate);
    position = 0;
    soundingNote = noNote;
    time = 0;
    heldKeys.clear();
    asPlayedKeys.clear();
    restrikeRequest.store (false);
    octave = 0;
}

int Arpeggiator::stepLength() const noexcept
{
    const auto r = rate.load (std::memory_order_relaxed);
    return static_cast<int> (std::ceil (((1.0f - r) + 0.1f) * (sampleRate * 0.25f)));
}

void Arpeggiator::trackKeys (const juce::MidiBuffer& midi)
{
    for (const auto metadata : midi)
    {
        if (metadata.numBytes != 3)
            continue;
        const auto* data = metadata.data;
        // Data bytes with the top bit set are not MIDI; nothing of such an event is trusted.
        if ((data[1] & 0x80) != 0 || (data[2] & 0x80) != 0)
            continue;

        const auto status = data[0] & 0xf0;
        const int key = data[1];
        if (status == 0xb0 && key == 123)
        {
            heldKeys.clear();
            asPlayedKeys.clear();
            return;
        }
        const auto held = std::lower_bound (heldKeys.begin(), heldKeys.end(), key);
        const auto isHeld = held != heldKeys.end() && *held == key;
        if (status == 0x90 && data[2] > 0)
        {
            if (!isHeld)
            {
                heldKeys.insert (held, key);
                asPlayedKeys.push_back (key);
            }
        }
        else if ((status == 0x80 || status == 0x90) && isHeld)
        {
            asPlayedKeys.erase (std::remove (asPlayedKeys.begin(), asPlayedKeys.end(), key),
                                asPlayedKeys.end());
            heldKeys.erase (held);
        }
    }
}

void Arpeggiator::process (juce::MidiBuffer& midi, int numSamples)
{
    const auto length = stepLength();
    trackKeys (midi);

    if (restrikeRequest.exchange (false))
        for (const auto key : heldKeys)
            midi.addEvent (juce::MidiMessage::noteOn (1, key, static_cast<juce::uint8> (127)), 0);

    if (modeChanged.exchange (false))
        upwards = mode.load() != down;

    if (!on.load())
    {
        // The voices would otherwise hold the last note until it is played again.
        if (soundingNote != noNote)
        {
            midi.addEvent (juce::MidiMessage::noteOff (1, soundingNote, static_cast<juce::uint8> (0)), 0);
            soundingNote = noNote;
        }
        return;
    }

    midi.clear();
    // Before prepare there is no step length; the arpeggiator then stays silent instead of dividing by it.
    if (length < 1)
        return;

    if (time + numSamples >= length)
        step (midi, std::max (0, std::min (numSamples - 1, length - time)));
    time = (time + numSamples) % length;
}

void Arpeggiator::step (juce::MidiBuffer& midi, int offset)
{
    if (soundingNote != noNote)
    {
        midi.addEvent (juce::MidiMessage::noteOff (1, soundingNote, static_cast<juce::uint8> (0)), offset);
        soundingNote = noNote;
    }

    const auto k = static_cast<int> (heldKeys.size());
    if (k < 1)
        return;

    const auto currentMode = mode.load (std::memory_order_relaxed);
    const auto currentRange = juce::jlimit (0, 2, range.load (std::memory_order_relaxed));
    position = juce::jlimit (0, k - 1, position);
    const auto base = currentMode == asPlayed ? asPlayedKeys[static_cast<size_t> (position)]
                                              : heldKeys[static_cast<size_t> (position)];

    // Keys that would sound above the MIDI range drop by octaves until they fit.
    auto note = base + 12 * octave;
    while (note > 127)
        note -= 12;

    soundingNote = note;
    midi.addEvent (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (127)), offset);
    advance (k, currentMode, currentRange);
}

void Arpeggiator::advance (int k, int currentMode, int r) noexcept
{
    const auto p = position;
    if (upwards)
    {
        if (currentMode == upDown && p == k - 1 && octave == r)
        {
            position = p - 1 < 0 ? k - 1 : p - 1;
            upwards = false;
        }
        else
        {
            position = (p + 1) % k;
            if (p == k - 1)
                octave = (octave + 1) % (r + 1);
        }
    }
    else
    {
        if (currentMode == upDown && p == 0 && octave == 0)
        {
            position = 1 % k;
            upwards = true;
        }
        else if (p > 0)
        {
            position = p - 1;
        }
        else
        {
            position = k - 1;
            octave = octave - 1 < 0 ? r : octave - 1;
        }
    }
}
