#pragma once

#include <atomic>
#include <thread>
#include <vector>

// Covers squares of the screen with windows of its own and uncovers them, again and again, and times how
// long the program under them takes to paint every square again: the program's windows have no background, so
// the uncovered square keeps this window's colour until the program handles the expose. Its connection
// and thread are its own; it sends the program nothing but the expose that the uncovering makes.
namespace window_answer
{
class SquareProbe
{
public:
    struct Square
    {
        int x = 0, y = 0, size = 0;
    };

    explicit SquareProbe (std::vector<Square> squaresOnScreen);
    ~SquareProbe();

    SquareProbe (const SquareProbe&) = delete;
    SquareProbe& operator= (const SquareProbe&) = delete;

    // Each answer in milliseconds; one still awaited counts as long as it has waited.
    std::vector<double> stop();

private:
    void run();

    const std::vector<Square> squares;
    std::atomic<bool> running{true};
    std::vector<double> answers;
    std::thread thread;
};
} // namespace window_answer
