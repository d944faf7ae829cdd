#pragma once

// Where this build's tests find their fixtures, their sound configuration and the test plug-in. One
// generated source defines them, so that no other source's compiled form depends on the folder the
// tree was cloned into.
namespace test_paths
{
extern const char* const fixtures;
extern const char* const alsaConfig;
extern const char* const probePluginBundle;
} // namespace test_paths
