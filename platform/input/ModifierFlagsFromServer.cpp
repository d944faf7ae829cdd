// Compiled alone and without the precompiled header: the framework declares its X connection and its table
// of the X library's functions only to a unit that asks for the X headers before its own.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/input/FrameworkDisplay.h"
#include "platform/input/ModifierFlagsFromServer.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace input
{
namespace
{
    using NextEvent = int (*) (::Display*, XEvent*);

    // Xlib's KeyPress, which the framework's header takes away as a name.
    constexpr int keyPressType = 2;
    constexpr int keyFlags = juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier |
                             juce::ModifierKeys::altModifier;

    // The server's modifier map as the framework's flags read it: Alt is whichever modifier holds Alt_L.
    struct ModifierMap
    {
        struct Flag
        {
            int flag;
            unsigned int mask;
            std::vector<KeyCode> keys;
        };
        std::vector<Flag> flags;
    };

    // Every event the framework takes from its display passes here, on the message thread, just before the
    // framework handles it.
    NextEvent frameworkNextEvent = nullptr;
    const ModifierFlagsFromServer* owner = nullptr;
    // Read again after the map has changed.
    std::optional<ModifierMap> modifierMap;

    ModifierMap readModifierMap (::Display* display)
    {
        auto& x = *juce::X11Symbols::getInstance();
        ModifierMap map{{{juce::ModifierKeys::shiftModifier, ShiftMask, {}},
                         {juce::ModifierKeys::ctrlModifier, ControlMask, {}},
                         {juce::ModifierKeys::altModifier, 0, {}}}};
        auto* server = x.xGetModifierMapping (display);
        if (server == nullptr)
            return map;

        const auto altLeft = x.xKeysymToKeycode (display, XK_Alt_L);
        const auto row = [server] (int index)
        {
            const auto* first = server->modifiermap + index * server->max_keypermod;
            std::vector<KeyCode> keys;
            std::copy_if (first, first + server->max_keypermod, std::back_inserter (keys),
                          [] (KeyCode key) { return key != 0; });
            return keys;
        };
        map.flags[0].keys = row (ShiftMapIndex);
        map.flags[1].keys = row (ControlMapIndex);
        for (int index = Mod1MapIndex; index <= Mod5MapIndex && altLeft != 0; ++index)
            if (auto keys = row (index); std::find (keys.begin(), keys.end(), altLeft) != keys.end())
            {
                map.flags[2].mask = 1u << index;
                map.flags[2].keys = std::move (keys);
            }
        x.xFreeModifiermap (server);
        return map;
    }

    const ModifierMap& currentMap (::Display* display)
    {
        if (!modifierMap)
            modifierMap = readModifierMap (display);
        return *modifierMap;
    }

    void setKeyFlags (int flags)
    {
        auto& current = juce::ModifierKeys::currentModifiers;
        current = current.withoutFlags (keyFlags).withFlags (flags);
    }

    int flagsOfState (::Display* display, unsigned int state)
    {
        auto flags = 0;
        for (const auto& flag : currentMap (display).flags)
            if (flag.mask != 0 && (state & flag.mask) != 0)
                flags |= flag.flag;
        return flags;
    }

    int flagsOfKeysDown (::Display* display, const char (&keysDown)[32])
    {
        auto flags = 0;
        for (const auto& flag : currentMap (display).flags)
            for (const auto key : flag.keys)
                if ((keysDown[key / 8] & (1 << (key % 8))) != 0)
                    flags |= flag.flag;
        return flags;
    }

    int nextEventFollowingTheKeyboard (::Display* display, XEvent* event)
    {
        const auto result = frameworkNextEvent (display, event);
        if (owner == nullptr)
            return result;

        switch (event->type)
        {
            // The state before this event: the framework adds or takes off a modifier key's own flag itself.
            case keyPressType:
            case KeyRelease:
                setKeyFlags (flagsOfState (display, event->xkey.state));
                break;
            // Follows each FocusIn (and EnterNotify) of a window of the program.
            case KeymapNotify:
                setKeyFlags (flagsOfKeysDown (display, event->xkeymap.key_vector));
                break;
            case MappingNotify:
                if (event->xmapping.request != MappingPointer)
                    modifierMap.reset();
                break;
            default:
                break;
        }
        return result;
    }
} // namespace

ModifierFlagsFromServer::ModifierFlagsFromServer()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (owner != nullptr || frameworkDisplay() == nullptr)
        return;

    owner = this;
    modifierMap.reset();
    // Still in place when another took the framework's function over ours since: ours then stays between.
    if (frameworkNextEvent == nullptr)
        frameworkNextEvent =
            std::exchange (juce::X11Symbols::getInstance()->xNextEvent, nextEventFollowingTheKeyboard);
}

ModifierFlagsFromServer::~ModifierFlagsFromServer()
{
    if (owner != this)
        return;
    owner = nullptr;
    auto* symbols = juce::X11Symbols::getInstanceWithoutCreating();
    if (symbols == nullptr)
        frameworkNextEvent = nullptr;
    else if (symbols->xNextEvent == nextEventFollowingTheKeyboard)
        symbols->xNextEvent = std::exchange (frameworkNextEvent, nullptr);
}
} // namespace input
