#include "instruments/PlaitsSynthesizer.h"

#include "instruments/MidiSubBlocks.h"

#include <algorithm>

namespace
{
constexpr int sustainPedal = 64;
constexpr int sostenutoPedal = 66;
constexpr int resetAllControllers = 121;
constexpr int allNotesOff = 123;
constexpr int pedalDownFrom = 64;

juce::MPENote makeNote (int channel, int note, int velocity, juce::MPENote::KeyState state)
{
    // A note is made with its key down; a released one is then marked off.
    juce::MPENote made (channel, note, juce::MPEValue::from7BitInt (velocity), juce::MPEValue::centreValue(),
                        juce::MPEValue::minValue(), juce::MPEValue::centreValue(),
                        state == juce::MPENote::off ? juce::MPENote::keyDown : state);
    made.keyState = state;
    return made;
}
} // namespace

PlaitsSynthesizer::PlaitsSynthesizer()
{
    for (auto& voice : plaitsVoices)
    {
        voice = new PlaitsVoice();
        addVoice (voice); // the synthesiser owns its voices
    }
    setVoiceStealingEnabled (true);
    enableLegacyMode (2, juce::Range<int> (1, 17));
}

void PlaitsSynthesizer::setVoiceControl (PlaitsVoice::Control control, float value) noexcept
{
    // The voices never change after construction, so no lock is needed to reach them.
    for (auto* voice : plaitsVoices)
        voice->setControl (control, value);
}

void PlaitsSynthesizer::render (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                                int startSample, int numSamples) noexcept
{
    midi_sub_blocks::render (
        midi, startSample, numSamples, [this] (const auto& metadata) { handleEvent (metadata); },
        [this, &buffer] (int start, int length) { renderNextSubBlock (buffer, start, length); });
}

void PlaitsSynthesizer::handleMidiEvent (const juce::MidiMessage& message)
{
    handleEvent ({message.getRawData(), message.getRawDataSize(), 0});
}

void PlaitsSynthesizer::handleEvent (const juce::MidiMessageMetadata& metadata) noexcept
{
    using Kind = midi_sub_blocks::ChannelEvent::Kind;
    const auto event = midi_sub_blocks::readChannelEvent (metadata);
    if (!event || !isUsingChannel (event->channel))
        return;

    if (event->kind == Kind::noteOn)
        noteOn (event->channel, event->number, event->value);
    else if (event->kind == Kind::noteOff)
        noteOff (event->channel, event->number, event->value);
    else if (event->number == allNotesOff || event->number == resetAllControllers)
        releaseChannel (event->channel);
    else if (event->number == sustainPedal || event->number == sostenutoPedal)
        pedal (event->channel, event->value >= pedalDownFrom, event->number == sostenutoPedal);
}

bool PlaitsSynthesizer::isUsingChannel (int channel) const noexcept
{
    return getLegacyModeChannelRange().contains (channel);
}

void PlaitsSynthesizer::noteOn (int channel, int note, int velocity) noexcept
{
    auto& key = keys[(size_t) channel - 1][(size_t) note];
    // The same key struck again while it sounds starts it anew.
    if (key != juce::MPENote::off)
        keyChanged (channel, note, juce::MPENote::off, 64);

    key =
        sustainPedalDown[(size_t) channel - 1] ? juce::MPENote::keyDownAndSustained : juce::MPENote::keyDown;
    const auto started = makeNote (channel, note, velocity, key);
    if (auto* voice = findFreeVoice (started, isVoiceStealingEnabled()))
        startVoice (voice, started);
}

void PlaitsSynthesizer::noteOff (int channel, int note, int velocity) noexcept
{
    auto& key = keys[(size_t) channel - 1][(size_t) note];
    if (key == juce::MPENote::off)
        return;

    key = key == juce::MPENote::keyDownAndSustained ? juce::MPENote::sustained : juce::MPENote::off;
    keyChanged (channel, note, key, velocity);
}

void PlaitsSynthesizer::pedal (int channel, bool isDown, bool isSostenuto) noexcept
{
    for (int note = 0; note < 128; ++note)
    {
        auto& key = keys[(size_t) channel - 1][(size_t) note];
        if (key == juce::MPENote::off)
            continue;

        if (key == juce::MPENote::keyDown && isDown)
            key = juce::MPENote::keyDownAndSustained;
        else if (key == juce::MPENote::sustained && !isDown)
            key = juce::MPENote::off;
        else if (key == juce::MPENote::keyDownAndSustained && !isDown)
            key = juce::MPENote::keyDown;
        keyChanged (channel, note, key, 64);
    }

    // Sostenuto holds only the keys down now; the sustain pedal also holds the keys struck later.
    if (!isSostenuto)
        sustainPedalDown[(size_t) channel - 1] = isDown;
}

void PlaitsSynthesizer::releaseChannel (int channel) noexcept
{
    // The channel starts over: a pedal held before holds none of the notes struck after.
    sustainPedalDown[(size_t) channel - 1] = false;
    releaseKeys (channel);
}

void PlaitsSynthesizer::releaseKeys (int channel) noexcept
{
    for (int note = 0; note < 128; ++note)
    {
        auto& key = keys[(size_t) channel - 1][(size_t) note];
        if (key != juce::MPENote::off)
        {
            key = juce::MPENote::off;
            keyChanged (channel, note, key, 64);
        }
    }
}

void PlaitsSynthesizer::keyChanged (int channel, int note, KeyState state, int velocity) noexcept
{
    const auto changed = makeNote (channel, note, velocity, state);
    for (auto i = plaitsVoices.size(); i-- > 0;)
    {
        auto* voice = plaitsVoices[i];
        if (!voice->isCurrentlyPlayingNote (changed))
            continue;

        if (state == juce::MPENote::off)
        {
            stopVoice (voice, changed, true);
        }
        else
        {
            voice->setKeyState (state);
            voice->noteKeyStateChanged();
        }
    }
}

void PlaitsSynthesizer::turnOffAllVoices (bool allowTailOff)
{
    for (auto* voice : plaitsVoices)
    {
        voice->setKeyState (juce::MPENote::off);
        voice->noteStopped (allowTailOff);
    }

    // The keys still held let go too; a pedal still down holds the notes struck next.
    for (int channel = 1; channel <= 16; ++channel)
        releaseKeys (channel);
}

void PlaitsSynthesizer::renderNextSubBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    for (auto* voice : plaitsVoices)
        if (voice->isActive())
            voice->renderNextBlock (buffer, startSample, numSamples);
}

juce::MPESynthesiserVoice* PlaitsSynthesizer::findFreeVoice (juce::MPENote note,
                                                             bool stealIfNoneAvailable) const
{
    for (auto* voice : plaitsVoices)
        if (!voice->isActive())
            return voice;
    return stealIfNoneAvailable ? findVoiceToSteal (note) : nullptr;
}

juce::MPESynthesiserVoice* PlaitsSynthesizer::findVoiceToSteal (juce::MPENote note) const
{
    // The lowest and highest keys still held (or sustained) are protected; on a tie the first voice wins.
    PlaitsVoice* low = nullptr;
    PlaitsVoice* top = nullptr;
    for (auto* voice : plaitsVoices)
    {
        if (voice->isPlayingButReleased())
            continue;
        const auto key = voice->getCurrentlyPlayingNote().initialNote;
        if (low == nullptr || key < low->getCurrentlyPlayingNote().initialNote)
            low = voice;
        if (top == nullptr || key > top->getCurrentlyPlayingNote().initialNote)
            top = voice;
    }
    if (top == low)
        top = nullptr;

    auto byAge = plaitsVoices;
    std::sort (byAge.begin(), byAge.end(),
               [] (const PlaitsVoice* a, const PlaitsVoice* b) { return a->noteOnTime < b->noteOnTime; });

    const auto oldest = [&] (auto&& qualifies) -> PlaitsVoice*
    {
        const auto found = std::find_if (byAge.begin(), byAge.end(), qualifies);
        return found != byAge.end() ? *found : nullptr;
    };
    const auto unprotected = [&] (const PlaitsVoice* voice) { return voice != low && voice != top; };

    if (note.isValid())
        if (auto* sameKey =
                oldest ([&] (const PlaitsVoice* voice)
                        { return voice->getCurrentlyPlayingNote().initialNote == note.initialNote; }))
            return sameKey;

    if (auto* released = oldest ([&] (const PlaitsVoice* voice)
                                 { return unprotected (voice) && voice->isPlayingButReleased(); }))
        return released;

    if (auto* keyUp = oldest (
            [&] (const PlaitsVoice* voice)
            {
                const auto state = voice->getCurrentlyPlayingNote().keyState;
                return unprotected (voice) && state != juce::MPENote::keyDown &&
                       state != juce::MPENote::keyDownAndSustained;
            }))
        return keyUp;

    if (auto* any = oldest (unprotected))
        return any;

    return top != nullptr ? top : low;
}
