// Reads the #include lines of every source file of the layered folders and checks each against the
// table below: a file may include its own layer, the layers its rule names, and anything from outside
// the code base (the framework, the standard library). Prints every breach as
// "<file>:<line>: <layer> may not include <included> (<layer> may include: ...)" and fails.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

struct Layer
{
    std::string name;
    // Path prefixes, relative to the source root, of the files that make up the layer. The longest
    // matching prefix decides, so a sub-library is a subfolder (or a list of file names) with a rule
    // of its own inside its folder's layer.
    std::vector<std::string> prefixes;
    std::vector<std::string> mayInclude;
};

// The dependency rule. Every layer above lists what it builds on; extend it here.
const std::vector<Layer> layers{
    {"platform", {"platform/"}, {}},
    {"fsm", {"fsm/"}, {}},
    {"resources", {"resources/", "BinaryData.h"}, {}},
    {"core", {"core/"}, {"platform", "resources"}},
    // The look-and-feel of every window: the bottom of the instrument editors, the firmware dialog, the
    // plug-in windows and the views.
    {"lookandfeel", {"lookandfeel/"}, {"resources"}},
    // The sound: the framework alone.
    {"instruments", {"instruments/"}, {}},
    // The instrument plug-ins and their editor.
    {"instruments/plugins", {"instruments/plugins/"}, {"instruments", "core", "resources", "lookandfeel"}},
    {"link", {"link/"}, {"core", "fsm", "platform"}},
    {"sim", {"sim/"}, {"core", "fsm", "platform"}},
    {"firmware", {"firmware/"}, {"core", "fsm", "platform", "link"}},
    {"firmware/dialog",
     {"firmware/dialog/"},
     {"firmware", "core", "fsm", "platform", "link", "lookandfeel"}},
    {"hosting", {"hosting/"}, {"core", "resources", "lookandfeel", "instruments", "instruments/plugins"}},
    // Window code reaches the processor only through the factories of its services; the firmware
    // dialog opens through one function whose header shows no window code.
    {"processor",
     {"processor/"},
     {"platform", "fsm", "core", "resources", "link", "sim", "firmware", "firmware/dialog", "instruments",
      "instruments/plugins", "hosting"}},
    {"ui",
     {"ui/"},
     {"processor", "platform", "fsm", "core", "resources", "link", "sim", "firmware", "firmware/dialog",
      "instruments", "instruments/plugins", "hosting", "lookandfeel"}},
    {"app",
     {"app/"},
     {"ui", "processor", "platform", "fsm", "core", "resources", "link", "sim", "firmware", "firmware/dialog",
      "instruments", "instruments/plugins", "hosting", "lookandfeel"}},
};

// The layer a path (relative to the source root) belongs to: the longest matching prefix.
const Layer* findLayer (const std::string& path)
{
    const Layer* found = nullptr;
    std::size_t longest = 0;
    for (const auto& layer : layers)
        for (const auto& prefix : layer.prefixes)
            if (path.rfind (prefix, 0) == 0 && prefix.size() > longest)
            {
                found = &layer;
                longest = prefix.size();
            }
    return found;
}

bool isSourceFile (const fs::path& path)
{
    const auto extension = path.extension().string();
    return extension == ".h" || extension == ".hpp" || extension == ".cpp" || extension == ".c";
}

std::string joined (const std::vector<std::string>& names)
{
    if (names.empty())
        return "nothing of ours";
    std::string text;
    for (const auto& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

// The included path relative to the source root, or empty for a file from outside the code base.
std::string resolveInclude (const fs::path& root, const fs::path& includer, const std::string& target,
                            bool angled)
{
    if (angled)
        return target == "BinaryData.h" ? target : std::string();

    if (fs::exists (root / target))
        return target;

    const auto sibling = includer.parent_path() / target;
    if (fs::exists (sibling))
        return fs::relative (fs::weakly_canonical (sibling), fs::weakly_canonical (root)).generic_string();

    return {};
}

int checkFile (const fs::path& root, const fs::path& file)
{
    const auto path = fs::relative (file, root).generic_string();
    const auto* layer = findLayer (path);
    if (layer == nullptr)
        return 0;

    static const std::regex includeLine{R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])"};
    std::ifstream in (file);
    std::string line;
    int lineNumber = 0;
    int breaches = 0;
    while (std::getline (in, line))
    {
        ++lineNumber;
        std::smatch match;
        if (!std::regex_search (line, match, includeLine))
            continue;

        const auto target = match[2].str();
        const auto included = resolveInclude (root, file, target, match[1].str() == "<");
        const auto* includedLayer = included.empty() ? nullptr : findLayer (included);
        if (includedLayer == nullptr || includedLayer == layer)
            continue;

        const auto& allowed = layer->mayInclude;
        if (std::find (allowed.begin(), allowed.end(), includedLayer->name) != allowed.end())
            continue;

        std::cout << path << ":" << lineNumber << ": " << layer->name << " may not include " << target
                  << " (layer " << includedLayer->name << "); " << layer->name << " may include "
                  << joined (allowed) << "\n";
        ++breaches;
    }
    return breaches;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " <source root>\n";
        return 2;
    }

    const fs::path root = fs::canonical (argv[1]);
    int breaches = 0;
    int files = 0;
    for (auto it = fs::recursive_directory_iterator (root); it != fs::recursive_directory_iterator(); ++it)
    {
        const auto relative = fs::relative (it->path(), root).generic_string();
        if (it->is_directory() && (relative.rfind ("build", 0) == 0 || relative.rfind (".", 0) == 0))
        {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file() && isSourceFile (it->path()) && findLayer (relative) != nullptr)
        {
            ++files;
            breaches += checkFile (root, it->path());
        }
    }

    std::cout << files << " files checked, " << breaches << " includes break the layering\n";
    return breaches == 0 && files > 0 ? 0 : 1;
}
