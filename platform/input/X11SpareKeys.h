#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <vector>

namespace input
{
// Codes of the X server's keyboard map that have no symbol, lent to keys the map lacks so that they can
// be typed. Another program may give such a code a key of its own, and a keymap reload empties it, at
// any time, and the announcement of that may still be on its way: a lent code is asked of the server
// before each use, and one that no longer holds its key is no longer ours.
class X11SpareKeys
{
public:
    explicit X11SpareKeys (Display* displayToUse);
    // Gives back what is still lent.
    ~X11SpareKeys();

    // The code that types the symbol: the map's own, or one lent to it now or before; 0 when the map
    // has none and no spare code is left.
    KeyCode keyFor (KeySym keysym);
    // Whether keyFor would find or lend a code, without lending one.
    bool canType (KeySym keysym);
    // Leaves the codes that still hold the keys they were lent to as they were found, but those given:
    // a key held down keeps its symbol until it comes up.
    void giveBack (const std::vector<KeyCode>& keep = {});

private:
    struct Lent
    {
        KeySym keysym;
        KeyCode code;
    };

    struct MapScan
    {
        // A code of the map that has the symbol.
        std::optional<KeyCode> existing;
        // A code with no symbol at all that is not lent yet.
        std::optional<KeyCode> spare;
    };

    // The map's own code for the symbol, as this connection last heard of the map; none when that is a
    // lent code, which only the server can vouch for.
    std::optional<KeyCode> mapsOwnCode (KeySym keysym);
    // The lent code for the symbol while it still holds it; forgets one that does not.
    std::optional<KeyCode> stillLent (KeySym keysym);
    bool holds (KeyCode code, KeySym keysym);
    MapScan scanMap (KeySym keysym);

    Display* const display;
    std::vector<Lent> lent;
};
} // namespace input
