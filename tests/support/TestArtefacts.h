#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

// Writes a screenshot into the artefacts folder beside the test program and prints where it went.
inline juce::File writeTestArtefact (const juce::String& name, const juce::Image& image)
{
    const auto file = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                          .getSiblingFile ("artefacts")
                          .getChildFile (name);
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    juce::FileOutputStream stream (file);
    if (stream.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, stream);

    std::cout << "screenshot: " << file.getFullPathName() << std::endl;
    return file;
}
