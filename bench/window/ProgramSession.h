#pragma once

#include "ProgramDesktop.h"
#include "ProgramProcess.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// The program's binary started in the home of this process and driven on the display as a user drives it:
// its windows found by their titles, the start-up alerts closed, the load menu and the chooser of "Load
// new". Shared by the measurements that drive it.
namespace window_answer
{
// Places in the program's window at its first size, from its top-left corner, or in a dialog.
struct Spot
{
    int x, y;
};
inline constexpr Spot loadButton{212, 145};
inline constexpr Spot declineUsageData{414, 366};
inline constexpr Spot firstMenuItem{20, 12};
inline constexpr Spot chooserFileBox{308, 436};
// In the question before a bank is replaced, from its left edge and its bottom.
inline constexpr Spot questionOkButton{149, 38};

inline constexpr double shortWaitMs = 30'000.0;
inline constexpr auto programTitle = "Kestrova";
inline constexpr auto chooserTitle = "Load New Preset Bank";
inline constexpr auto questionTitle = "Load a Preset Bank";

struct Bank
{
    std::filesystem::path file;
    int presets = 0;
};

// A bank file named after its size: bank400.xml.
Bank bankNamedBySize (const std::filesystem::path& file);

// Until the condition holds, polled; false past the bound.
bool waitFor (const std::function<bool()>& condition, double boundMs);

class ProgramSession
{
public:
    explicit ProgramSession (const std::string& executable);

    // The program's log folder in the home of this process.
    static std::string logFolder();

    // Until the window shows; where it lies is read again before each use, since the window manager
    // places and frames it after it first shows.
    bool waitForWindow();
    ScreenWindow mainWindow();
    void clickAt (Spot spot);

    // Closes the start-up alerts with Return, as they come one after the other, and declines the usage
    // data when that is asked.
    void dismissStartUp();

    // A window of the program other than the main one: any (a menu), or the one with this title.
    std::optional<ScreenWindow> otherWindow (const std::string& title = {});
    std::optional<ScreenWindow> waitForOtherWindow (const std::string& title, double boundMs = shortWaitMs);

    // The load menu opened by the load button and "Load new" taken, by a click or by Return; the chooser
    // once it shows, none when it did not after a few tries.
    std::optional<ScreenWindow> openChooser (bool itemByReturn = false);

    // The text typed into the chooser's file-name field in place of what it holds, then Return; true once
    // the question shows. The box may not have the keys yet when the first click comes: it is typed again.
    bool enterInChooser (const ScreenWindow& chooser, const std::string& text);

    // "Load new" up to the question; false when a step did not show, told on the error output.
    bool chooseBank (const Bank& bank);

    // How many plug-ins the program has made, by its log.
    int pluginsMade();

    ProgramDesktop desktop;
    ProgramProcess program;
    std::optional<ScreenWindow> main;

private:
    bool hasFocus (::Window window);
};
} // namespace window_answer
