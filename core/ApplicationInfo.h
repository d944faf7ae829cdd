#pragma once

// Names and version shown by the application object, the window title and the About dialog.
namespace ApplicationInfo
{
inline constexpr auto name = "Kestrova";
inline constexpr auto version = "0.12.3";
inline constexpr auto company = "Brivo Zuvuveriziz";
} // namespace ApplicationInfo
