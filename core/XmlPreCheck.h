#pragma once

#include <juce_core/juce_core.h>

// Whether XML text from outside is whole and fit for the framework's reader, which recurses once per
// level, reads past the end of a character reference cut short, loops forever on some processing
// instructions, expands a document type's entities into elements, and takes a file cut short for a
// whole one. Checked in one pass without recursion, and stricter than that reader: one root element,
// closed by its own end tag, with nothing but white space and comments around it; an end tag for
// every start tag, naming it; at most maximumTreeDepth levels; quoted attribute values with a few
// thousand references at most; every "&" the start of a complete character or predefined entity
// reference; no processing instruction but the leading declaration, and no document type. Files of
// ours pass; what fails is refused whole.
bool isXmlFitToParse (const juce::String& text);
