#pragma once

#include <functional>
#include <memory>

// Turns of the message loop of their own: each request() has the work run once in a later turn, and the
// loop reads the window's connection between turns. Work continued by posted messages would not let the
// window in: the framework delivers every message that comes while it delivers messages. Message thread;
// the work runs only while this lives, and may destroy it.
class MessageLoopTurns final
{
public:
    explicit MessageLoopTurns (std::function<void()> work);
    ~MessageLoopTurns();

    void request() const;

private:
    class Source;
    struct Requester;

    const std::shared_ptr<Requester> requester;
};
