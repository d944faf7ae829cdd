#include "platform/input/X11SpareKeys.h"

#include <X11/Xlib.h>

#include <algorithm>

namespace input
{
X11SpareKeys::X11SpareKeys (Display* displayToUse)
    : display (displayToUse)
{
}

X11SpareKeys::~X11SpareKeys()
{
    giveBack();
}

KeyCode X11SpareKeys::keyFor (KeySym keysym)
{
    if (const auto own = mapsOwnCode (keysym))
        return *own;
    if (const auto code = stillLent (keysym))
        return *code;

    // The map as the server has it now: the key may have come to it meanwhile.
    const auto scan = scanMap (keysym);
    if (scan.existing)
        return *scan.existing;
    if (!scan.spare)
        return 0;

    auto symbol = keysym;
    XChangeKeyboardMapping (display, *scan.spare, 1, &symbol, 1);
    XSync (display, False);
    lent.push_back ({keysym, *scan.spare});
    return *scan.spare;
}

bool X11SpareKeys::canType (KeySym keysym)
{
    if (mapsOwnCode (keysym) || stillLent (keysym))
        return true;
    const auto scan = scanMap (keysym);
    return scan.existing || scan.spare;
}

void X11SpareKeys::giveBack (const std::vector<KeyCode>& keep)
{
    const auto wasLent = !lent.empty();
    for (auto key = lent.begin(); key != lent.end();)
    {
        if (std::find (keep.begin(), keep.end(), key->code) != keep.end())
        {
            ++key;
            continue;
        }
        // A code another program has taken since is its own now.
        if (holds (key->code, key->keysym))
        {
            KeySym none = NoSymbol;
            XChangeKeyboardMapping (display, key->code, 1, &none, 1);
        }
        key = lent.erase (key);
    }
    if (wasLent)
        XSync (display, False);
}

std::optional<KeyCode> X11SpareKeys::mapsOwnCode (KeySym keysym)
{
    const auto code = XKeysymToKeycode (display, keysym);
    const auto isLent =
        std::any_of (lent.begin(), lent.end(), [code] (const Lent& k) { return k.code == code; });
    if (code == 0 || isLent)
        return std::nullopt;
    return code;
}

std::optional<KeyCode> X11SpareKeys::stillLent (KeySym keysym)
{
    const auto key =
        std::find_if (lent.begin(), lent.end(), [keysym] (const Lent& k) { return k.keysym == keysym; });
    if (key == lent.end())
        return std::nullopt;
    if (holds (key->code, keysym))
        return key->code;
    lent.erase (key);
    return std::nullopt;
}

bool X11SpareKeys::holds (KeyCode code, KeySym keysym)
{
    int perCode = 0;
    auto* symbols = XGetKeyboardMapping (display, code, 1, &perCode);
    if (symbols == nullptr)
        return false;
    const auto held = perCode > 0 && symbols[0] == keysym &&
                      std::all_of (symbols, symbols + perCode,
                                   [keysym] (KeySym s) { return s == keysym || s == NoSymbol; });
    XFree (symbols);
    return held;
}

X11SpareKeys::MapScan X11SpareKeys::scanMap (KeySym keysym)
{
    MapScan scan;
    int first = 0, last = 0;
    XDisplayKeycodes (display, &first, &last);
    int perCode = 0;
    auto* symbols = XGetKeyboardMapping (display, (KeyCode) first, last - first + 1, &perCode);
    if (symbols == nullptr)
        return scan;

    // From the top: the low codes are the ones keyboards have.
    for (auto code = last; code >= first; --code)
    {
        const auto* codeSymbols = symbols + (code - first) * perCode;
        if (std::find (codeSymbols, codeSymbols + perCode, keysym) != codeSymbols + perCode)
            scan.existing = (KeyCode) code;

        const auto unused = std::all_of (codeSymbols, codeSymbols + perCode,
                                         [] (KeySym symbol) { return symbol == NoSymbol; });
        const auto isLent =
            std::any_of (lent.begin(), lent.end(), [code] (const Lent& k) { return k.code == code; });
        if (unused && !isLent && !scan.spare)
            scan.spare = (KeyCode) code;
    }
    XFree (symbols);
    return scan;
}
} // namespace input
