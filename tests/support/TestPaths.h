#pragma once

// Where this build's tests find their fixtures and the test plug-in and put their artefacts. Each test
// program defines them in a small generated source of its own, so that no other source's compiled form
// depends on the folder the tree was cloned into.
namespace test_paths
{
extern const char* const fixtures;
extern const char* const artefacts;
extern const char* const alsaConfig;
extern const char* const probePluginBundle;
} // namespace test_paths
