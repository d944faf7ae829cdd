# kestrova_test_paths(): the library that tells the tests and benchmarks where the fixtures, the sound
# configuration and the test plug-in lie (tests/support/TestPaths.h). Its one generated source is the
# only one whose compiled form depends on where the tree and the build are.
function(kestrova_test_paths)
    if(TARGET kestrova_test_paths)
        return()
    endif()
    set(source ${CMAKE_BINARY_DIR}/test-paths.cpp)
    file(GENERATE OUTPUT ${source} CONTENT "#include \"tests/support/TestPaths.h\"

const char* const test_paths::fixtures = \"${CMAKE_SOURCE_DIR}/tests/fixtures\";
const char* const test_paths::alsaConfig = \"${CMAKE_SOURCE_DIR}/tests/support/alsa-null.conf\";
const char* const test_paths::probePluginBundle = \"${KESTROVA_PROBE_PLUGIN_BUNDLE}\";
")
    add_library(kestrova_test_paths STATIC ${source})
    target_include_directories(kestrova_test_paths PRIVATE ${CMAKE_SOURCE_DIR})
endfunction()
