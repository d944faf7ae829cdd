#pragma once

#include <juce_graphics/juce_graphics.h>

// The program's fixed colours. Members of equal value keep their own names because they play
// different roles: a view may change one without touching the other.
struct Palette
{
    static inline const juce::Colour windowBackground{0xff2c2d2c};
    static inline const juce::Colour sidebarBackground{0xff1e1e1e};
    static inline const juce::Colour outline{0xff1e1e1e};
    static inline const juce::Colour accentLight{0xffb98a72};
    static inline const juce::Colour accent{0xffb07655};
    static inline const juce::Colour highlight{0xff40403f};
    static inline const juce::Colour buttonBackground{0xff333333};
    static inline const juce::Colour panel{0xff333333};
    static inline const juce::Colour grey57{0xff575756};
    static inline const juce::Colour text{0xffe5e1e1};
    static inline const juce::Colour secondaryText{0xff9e9e9e};
    static inline const juce::Colour inactiveText{0xff6b6b6b};
};
