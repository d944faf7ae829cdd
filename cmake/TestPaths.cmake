# kestrova_test_paths(<target> <artefacts folder>): gives a test or benchmark program the folders its
# sources read through tests/support/TestPaths.h. They live in one generated source per program, the
# only one whose compiled form depends on where the tree and the build are.
function(kestrova_test_paths target artefacts)
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}-paths.cpp)
    file(GENERATE OUTPUT ${source} CONTENT "#include \"tests/support/TestPaths.h\"

const char* const test_paths::fixtures = \"${CMAKE_SOURCE_DIR}/tests/fixtures\";
const char* const test_paths::artefacts = \"${artefacts}\";
const char* const test_paths::alsaConfig = \"${CMAKE_SOURCE_DIR}/tests/support/alsa-null.conf\";
const char* const test_paths::probePluginBundle = \"${KESTROVA_PROBE_PLUGIN_BUNDLE}\";
")
    target_sources(${target} PRIVATE ${source})
    set_source_files_properties(${source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
