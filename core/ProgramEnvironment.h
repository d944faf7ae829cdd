#pragma once

#include <juce_core/juce_core.h>

#include <string_view>
#include <vector>

// The environment and the command line as the program and the framework read them. The framework
// turns their bytes into strings with a copy that overruns on overlong UTF-8, and its home-folder
// lookup recurses without end on a HOME that is not an absolute path ("~" left by a launcher), so
// they are checked before the framework starts.

// Whether the value of this variable may stay: well-formed UTF-8 and, for a folder (HOME,
// XDG_CONFIG_HOME, TMPDIR), an absolute path.
bool isFitEnvironmentValue (std::string_view name, std::string_view value);

// Unsets each variable the program or the framework reads whose value is not fit: with HOME unset the
// framework takes the password entry's home. First thing in main, before any other thread runs.
void unsetUnfitEnvironment();

// The arguments the framework may convert: the program's name (replaced when it is not well-formed
// UTF-8) and the other arguments that are; the program reads none of them.
std::vector<char*> fitArguments (int argc, char** argv);

// A variable's text through the strict UTF-8 reader; empty when it is unset.
juce::String readEnvironmentText (const char* name);
