#pragma once

#include "tests/support/TestPaths.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

// Writes a screenshot into the suite's build folder and prints where it went.
inline juce::File writeTestArtefact (const juce::String& name, const juce::Image& image)
{
    const auto file = juce::File (test_paths::artefacts).getChildFile (name);
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    juce::FileOutputStream stream (file);
    if (stream.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, stream);

    std::cout << "screenshot: " << file.getFullPathName() << std::endl;
    return file;
}
