// Does the program live through "Load new" done over and over, the way users do it? Starts the program's
// binary and drives bank loads by XTest as a user does, each way chosen at random from the seed: the load
// menu's item by a click or by Return, the bank's name typed with or without ".xml", the chooser cancelled
// with Escape first or kept open until the load under way ends, "Ok" by Return or by a click, and
// meanwhile the load menu opened and closed with keys, the next load started at once or right after the
// load ends. Run it under tests/support/own-display, in a fresh home with ALSA's null device as the sound
// output; scripts/load-hunt does that many times over. Prints a line per load, then how the program
// ended: "ended exit=N" after the SIGTERM that closes the session, "died exit=N at=STEP" when it ended
// by itself (128 and the signal that ended it).
//
//   kestrova_load_hunt PROGRAM LOADS SEED BANK...
#include "ProgramSession.h"

#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace window_answer;

constexpr double loadBoundMs = 600'000.0;
constexpr double exitBoundMs = 20'000.0;

std::string loadAverage()
{
    std::string text;
    if (auto* file = std::fopen ("/proc/loadavg", "r"))
    {
        char first[16] = {};
        if (std::fscanf (file, "%15s", first) == 1)
            text = first;
        std::fclose (file);
    }
    return text;
}

class Hunt
{
public:
    Hunt (const std::string& executable, unsigned seed)
        : session (executable)
        , random (seed)
    {
    }

    // Each load; false once the program has ended by itself, told on the output.
    bool load (const Bank& bank)
    {
        const auto during = pick (4);
        std::printf ("load presets=%d loading=%d load_avg=%s\n", bank.presets, (int) loading,
                     loadAverage().c_str());

        if (pick (5) == 0)
        {
            if (session.openChooser (pick (2) == 0))
            {
                std::printf ("  chooser cancelled\n");
                sleepMs (300.0 + pick (1'000));
                session.desktop.tap (XK_Escape);
                waitFor ([&] { return !session.otherWindow (chooserTitle); }, 5'000.0);
            }
            if (!alive ("chooser-cancelled"))
                return false;
        }

        const auto byReturn = pick (2) == 0;
        std::printf ("  menu item by %s\n", byReturn ? "Return" : "click");
        const auto chooser = session.openChooser (byReturn);
        if (!alive ("menu"))
            return false;
        if (!chooser)
        {
            std::printf ("  no chooser\n");
            session.desktop.tap (XK_Escape);
            return true;
        }
        if (loading && pick (2) == 0)
        {
            std::printf ("  chooser open until the load ends\n");
            waitForLoad();
            sleepMs (pick (1'500));
        }
        // Now and then without its ".xml", as it was typed when saved.
        const auto name = pick (3) == 0 ? bank.file.stem().string() : bank.file.filename().string();
        const auto asked = session.enterInChooser (*chooser, name);
        if (!alive ("chooser-return"))
            return false;
        if (!asked)
        {
            std::printf ("  no question\n");
            session.desktop.tap (XK_Escape);
            session.desktop.tap (XK_Escape);
            return true;
        }

        sleepMs (400.0);
        const auto before = session.pluginsMade();
        const auto question = session.otherWindow (questionTitle);
        if (pick (2) == 0 || !question)
        {
            std::printf ("  ok by Return\n");
            session.desktop.tap (XK_Return);
        }
        else
        {
            std::printf ("  ok by click\n");
            session.desktop.click (question->x + questionOkButton.x,
                                   question->y + question->height - questionOkButton.y);
        }
        waitFor ([&] { return !session.otherWindow (questionTitle) || !session.program.isRunning(); },
                 10'000.0);
        if (!alive ("ok"))
            return false;
        expected = before + bank.presets;
        loading = true;

        if (during == 0)
        {
            std::printf ("  load menu opened and closed with keys\n");
            for (int round = 0; round < 3 && session.program.isRunning(); ++round)
                openAndCloseLoadMenu();
        }
        else if (during == 1)
        {
            std::printf ("  next load at once\n");
            return alive ("next-load");
        }
        if (!alive ("during-load"))
            return false;
        waitForLoad();
        if (!alive ("load"))
            return false;
        loading = false;
        std::printf ("  loaded%s\n", during == 2 ? ", next load right after" : "");
        if (during != 2)
            sleepMs (pick (3'000));
        return true;
    }

    // Ends the program with SIGTERM as a session does.
    void end()
    {
        const auto exitMs = session.program.terminate (exitBoundMs);
        std::printf ("ended exit=%d ms=%.0f\n", session.program.exitCode().value_or (-1),
                     exitMs.value_or (-1.0));
    }

    bool start()
    {
        const auto shown = session.waitForWindow();
        if (!alive ("start"))
            return false;
        if (!shown)
        {
            std::printf ("no window\n");
            return false;
        }
        session.dismissStartUp();
        return alive ("start-up");
    }

private:
    int pick (int count) { return std::uniform_int_distribution<int> (0, count - 1) (random); }

    bool alive (const char* step)
    {
        if (session.program.isRunning())
            return true;
        std::printf ("died exit=%d at=%s\n", session.program.exitCode().value_or (-1), step);
        return false;
    }

    void waitForLoad()
    {
        waitFor ([&] { return session.pluginsMade() >= expected || !session.program.isRunning(); },
                 loadBoundMs);
    }

    // Opened by the load button and walked with the arrow keys, closed with Escape; then opened again with
    // Space from the button, which keeps the focus, and closed again.
    void openAndCloseLoadMenu()
    {
        sleepMs (300.0 + pick (1'500));
        session.clickAt (loadButton);
        session.waitForOtherWindow ("", 3'000.0);
        sleepMs (pick (800));
        for (const auto key : {XK_Down, XK_Down, XK_Up, XK_Escape})
            session.desktop.tap (key);
        waitFor ([&] { return !session.otherWindow(); }, 3'000.0);
        sleepMs (pick (500));
        session.desktop.tap (XK_space);
        session.waitForOtherWindow ("", 3'000.0);
        sleepMs (pick (800));
        session.desktop.tap (XK_Escape);
        waitFor ([&] { return !session.otherWindow(); }, 3'000.0);
    }

    ProgramSession session;
    std::mt19937 random;
    // A load under way, and the count of plug-ins made at its end.
    bool loading = false;
    int expected = 0;
};
} // namespace

int main (int argc, char** argv)
{
    if (argc < 5)
    {
        std::fprintf (stderr, "usage: %s PROGRAM LOADS SEED BANK...\n", argv[0]);
        return 2;
    }
    std::setvbuf (stdout, nullptr, _IOLBF, 0);
    const int loads = std::atoi (argv[2]);
    std::vector<Bank> banks;
    for (int index = 4; index < argc; ++index)
        banks.push_back (bankNamedBySize (argv[index]));

    Hunt hunt (argv[1], (unsigned) std::strtoul (argv[3], nullptr, 10));
    if (!hunt.start())
        return 3;
    std::mt19937 choice ((unsigned) std::strtoul (argv[3], nullptr, 10));
    for (int load = 0; load < loads; ++load)
        if (!hunt.load (banks[std::uniform_int_distribution<std::size_t> (0, banks.size() - 1) (choice)]))
            return 3;
    hunt.end();
    return 0;
}
