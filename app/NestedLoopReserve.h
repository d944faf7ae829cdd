#pragma once

#include <array>

// Room for modal loops inside a turn of the message loop. The framework's loop on this platform gathers
// the callbacks of the descriptors ready in a turn into one list and calls them from it. A callback that
// runs a modal loop (a click that opens a menu, a chooser or a question) has that list filled again inside
// it: when more descriptors are ready there than the list has room for, it moves, and the outer turn goes
// on reading where it was. The list is grown once, before the loop first runs, past what the program ever
// has ready at once, by descriptors of this class's own that are ready in that first turn and never again.
// They stay registered: a list never shrinks, but a callback unregistered would be left freed in the turn
// that gathered it. Message thread, made outside any turn of the loop.
class NestedLoopReserve
{
public:
    // How many descriptors ready at once the list then holds without moving.
    static constexpr int room = 16;

    NestedLoopReserve();
    ~NestedLoopReserve();

    NestedLoopReserve (const NestedLoopReserve&) = delete;
    NestedLoopReserve& operator= (const NestedLoopReserve&) = delete;

private:
    std::array<int, room> descriptors{};
};
