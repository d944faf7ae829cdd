#pragma once

// What the processor asks of its editor.
class ProcessorView
{
public:
    virtual ~ProcessorView() = default;

    // Rebuilds the content after a new preset bank arrived.
    virtual void resetView() = 0;
};
