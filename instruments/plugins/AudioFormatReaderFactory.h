#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// Makes audio-format readers on demand, so a sound can be loaded from wherever its bytes live.
class AudioFormatReaderFactory
{
public:
    virtual ~AudioFormatReaderFactory() = default;
    // A reader for the bytes, or null when no format of the manager recognises them.
    virtual std::unique_ptr<juce::AudioFormatReader> make (juce::AudioFormatManager& manager) const = 0;
    virtual std::unique_ptr<AudioFormatReaderFactory> clone() const = 0;
};

// Readers over bytes in memory, which must outlive every reader made.
class MemoryAudioFormatReaderFactory : public AudioFormatReaderFactory
{
public:
    MemoryAudioFormatReaderFactory (const void* bytes, size_t numBytes)
        : data (bytes)
        , size (numBytes)
    {
    }

    std::unique_ptr<juce::AudioFormatReader> make (juce::AudioFormatManager& manager) const override
    {
        return std::unique_ptr<juce::AudioFormatReader> (
            manager.createReaderFor (std::make_unique<juce::MemoryInputStream> (data, size, false)));
    }

    std::unique_ptr<AudioFormatReaderFactory> clone() const override
    {
        return std::make_unique<MemoryAudioFormatReaderFactory> (data, size);
    }

private:
    const void* data;
    size_t size;
};
