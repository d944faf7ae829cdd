#include "platform/input/X11KeySymbols.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <iterator>
#include <vector>

namespace X11KeySymbols
{
namespace
{
    struct NamedKey
    {
        unsigned long keysym;
        int keyCode;
    };

    // Keys reported and typed by the framework's own constants.
    std::vector<NamedKey> makeNamedKeys()
    {
        std::vector<NamedKey> keys{
            {XK_Left, juce::KeyPress::leftKey},
            {XK_Right, juce::KeyPress::rightKey},
            {XK_Up, juce::KeyPress::upKey},
            {XK_Down, juce::KeyPress::downKey},
            {XK_Page_Up, juce::KeyPress::pageUpKey},
            {XK_Page_Down, juce::KeyPress::pageDownKey},
            {XK_Home, juce::KeyPress::homeKey},
            {XK_End, juce::KeyPress::endKey},
            {XK_Delete, juce::KeyPress::deleteKey},
            {XK_Insert, juce::KeyPress::insertKey},
            {XK_Return, juce::KeyPress::returnKey},
            {XK_Escape, juce::KeyPress::escapeKey},
            {XK_BackSpace, juce::KeyPress::backspaceKey},
            {XK_Tab, juce::KeyPress::tabKey},
            {XK_space, juce::KeyPress::spaceKey},
        };

        const int functionKeys[] = {
            juce::KeyPress::F1Key,  juce::KeyPress::F2Key,  juce::KeyPress::F3Key,  juce::KeyPress::F4Key,
            juce::KeyPress::F5Key,  juce::KeyPress::F6Key,  juce::KeyPress::F7Key,  juce::KeyPress::F8Key,
            juce::KeyPress::F9Key,  juce::KeyPress::F10Key, juce::KeyPress::F11Key, juce::KeyPress::F12Key,
            juce::KeyPress::F13Key, juce::KeyPress::F14Key, juce::KeyPress::F15Key, juce::KeyPress::F16Key,
            juce::KeyPress::F17Key, juce::KeyPress::F18Key, juce::KeyPress::F19Key, juce::KeyPress::F20Key,
            juce::KeyPress::F21Key, juce::KeyPress::F22Key, juce::KeyPress::F23Key, juce::KeyPress::F24Key,
        };
        for (unsigned long i = 0; i < std::size (functionKeys); ++i)
            keys.push_back ({XK_F1 + i, functionKeys[i]});
        return keys;
    }

    const std::vector<NamedKey>& namedKeys()
    {
        static const auto keys = makeNamedKeys();
        return keys;
    }

    constexpr NamedKey modifierKeys[] = {
        {XK_Shift_L, juce::ModifierKeys::shiftModifier},
        {XK_Shift_R, juce::ModifierKeys::shiftModifier},
        {XK_Control_L, juce::ModifierKeys::ctrlModifier},
        {XK_Control_R, juce::ModifierKeys::ctrlModifier},
        {XK_Alt_L, juce::ModifierKeys::altModifier},
        {XK_Alt_R, juce::ModifierKeys::altModifier},
        {XK_ISO_Level3_Shift, juce::ModifierKeys::altModifier},
    };

    constexpr unsigned long mediaKeys[] = {XF86XK_AudioMute, XF86XK_AudioRaiseVolume, XF86XK_AudioLowerVolume,
                                           XF86XK_AudioPlay, XF86XK_AudioNext,        XF86XK_AudioPrev};
} // namespace

input::KeyEvent translate (unsigned long keysym, bool isPress, input::KeyId key)
{
    input::KeyEvent event;
    event.isPress = isPress;
    event.key = key;

    for (const auto& modifier : modifierKeys)
        if (modifier.keysym == keysym)
            event.modifierFlag = modifier.keyCode;

    if (keysym >= XK_a && keysym <= XK_z)
        event.keyCode = (int) (keysym - XK_a) + 'A';
    else if (keysym > XK_space && keysym <= XK_asciitilde)
        event.keyCode = (int) keysym;
    else
        for (const auto& named : namedKeys())
            if (named.keysym == keysym)
                event.keyCode = named.keyCode;
    return event;
}

unsigned long keysymForKeyCode (int keyCode)
{
    if (keyCode > ' ' && keyCode <= '~')
        return (unsigned long) keyCode;

    for (const auto& named : namedKeys())
        if (named.keyCode == keyCode)
            return named.keysym;
    return 0;
}

unsigned long keysymForModifier (int flag)
{
    return flag == juce::ModifierKeys::shiftModifier  ? XK_Shift_L
           : flag == juce::ModifierKeys::ctrlModifier ? XK_Control_L
           : flag == juce::ModifierKeys::altModifier  ? XK_Alt_L
                                                      : 0;
}

unsigned long keysymForMediaKey (int number)
{
    return number >= 0 && number < (int) std::size (mediaKeys) ? mediaKeys[number] : 0;
}
} // namespace X11KeySymbols
