#include "platform/virtual_midi/LoopbackMidiBackend.h"

#include <thread>

namespace virtual_midi
{
int LoopbackMidiBackend::openPort (const juce::String& name, Receive receive)
{
    const std::scoped_lock held (lock);

    if (refusing)
        return noPort;

    journal.add ("open " + name);
    const auto port = nextPort++;
    open.emplace (port, Port{name, std::move (receive)});
    return port;
}

void LoopbackMidiBackend::closePort (int port)
{
    const std::scoped_lock held (lock);

    if (const auto found = open.find (port); found != open.end())
    {
        journal.add ("close " + found->second.name);
        open.erase (found);
    }
}

void LoopbackMidiBackend::send (int port, const juce::uint8* bytes, std::size_t size)
{
    const std::scoped_lock held (lock);

    if (const auto found = open.find (port); found != open.end())
        sent[found->second.name].emplace_back (bytes, bytes + size);
}

std::vector<std::string> LoopbackMidiBackend::getInputPortNames()
{
    const std::scoped_lock held (lock);
    auto names = foreign;

    for (const auto& [id, port] : open)
        names.push_back (port.name.toStdString());

    return names;
}

void LoopbackMidiBackend::setForeignInputPorts (std::vector<std::string> names)
{
    const std::scoped_lock held (lock);
    foreign = std::move (names);
}

bool LoopbackMidiBackend::sendFromOutside (const juce::String& name, const Bytes& message)
{
    auto found = false;

    // Held by the sending thread while it delivers, as a real service's thread would be busy, so that
    // closing a port waits for it.
    std::thread outside (
        [&]
        {
            const std::scoped_lock held (lock);

            for (auto& [id, port] : open)
            {
                if (port.name == name)
                {
                    found = true;
                    port.receive (message.data(), message.size());
                    return;
                }
            }
        });
    outside.join();
    return found;
}

std::vector<LoopbackMidiBackend::Bytes> LoopbackMidiBackend::readBy (const juce::String& name)
{
    const std::scoped_lock held (lock);
    const auto found = sent.find (name);
    return found == sent.end() ? std::vector<Bytes>{} : found->second;
}

void LoopbackMidiBackend::setRefusesPorts (bool refuses)
{
    const std::scoped_lock held (lock);
    refusing = refuses;
}

juce::StringArray LoopbackMidiBackend::getJournal()
{
    const std::scoped_lock held (lock);
    return journal;
}

int LoopbackMidiBackend::getOpenPortCount()
{
    const std::scoped_lock held (lock);
    return static_cast<int> (open.size());
}

int LoopbackMidiBackend::getOpenedPortCount()
{
    const std::scoped_lock held (lock);
    return nextPort;
}
} // namespace virtual_midi
