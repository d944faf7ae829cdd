#pragma once

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <vector>

// While alive, every key code of the X server's keyboard map that has no symbol gets one, as on a
// keyboard map with no spare key left; the codes get their emptiness back afterwards.
class FullKeymap
{
public:
    explicit FullKeymap (Display* displayToUse)
        : display (displayToUse)
    {
        int first = 0, last = 0;
        XDisplayKeycodes (display, &first, &last);
        int perCode = 0;
        auto* symbols = XGetKeyboardMapping (display, (KeyCode) first, last - first + 1, &perCode);
        if (symbols == nullptr)
            return;
        for (auto code = first; code <= last; ++code)
        {
            auto unused = true;
            for (int i = 0; i < perCode; ++i)
                unused = unused && symbols[(code - first) * perCode + i] == NoSymbol;
            if (unused)
                filled.push_back ((KeyCode) code);
        }
        XFree (symbols);

        for (const auto code : filled)
        {
            KeySym symbol = XK_VoidSymbol;
            XChangeKeyboardMapping (display, code, 1, &symbol, 1);
        }
        XSync (display, False);
    }

    ~FullKeymap()
    {
        for (const auto code : filled)
        {
            KeySym none = NoSymbol;
            XChangeKeyboardMapping (display, code, 1, &none, 1);
        }
        XSync (display, False);
    }

    FullKeymap (const FullKeymap&) = delete;
    FullKeymap& operator= (const FullKeymap&) = delete;

private:
    Display* const display;
    std::vector<KeyCode> filled;
};
