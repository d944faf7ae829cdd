# The JUCE modules, compiled once into one static library that the program, the tests and the
# benchmarks all link, and one precompiled header for our own targets.

add_library(kestrova_juce STATIC)

# JUCE's recommended configuration flags are left out: they append -O0 to every Debug compile, after
# the toolchain's -O1, and add nothing else on this compiler.
target_link_libraries(kestrova_juce
    PRIVATE
        juce::juce_analytics
        juce::juce_audio_basics
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_audio_utils
        juce::juce_core
        juce::juce_cryptography
        juce::juce_data_structures
        juce::juce_dsp
        juce::juce_events
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
    PUBLIC
        fmt::fmt
        range-v3::range-v3
        Microsoft.GSL::GSL
        ZLIB::ZLIB
        CURL::libcurl
        # Debian's JUCE uses the system codecs in place of its bundled copies.
        FLAC vorbis vorbisenc vorbisfile ogg png jpeg)

target_compile_definitions(kestrova_juce
    PUBLIC
        JUCE_STANDALONE_APPLICATION=1
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LV2=0
        JUCE_PLUGINHOST_LADSPA=0
        JUCE_PLUGINHOST_AU=0
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=1
        JUCE_JACK=1
        JUCE_ALSA=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1
    INTERFACE
        $<TARGET_PROPERTY:kestrova_juce,COMPILE_DEFINITIONS>)

target_include_directories(kestrova_juce INTERFACE $<TARGET_PROPERTY:kestrova_juce,INCLUDE_DIRECTORIES>)

# The program's JACK client goes by the program's name.
set_source_files_properties(${JUCE_MODULES_DIR}/juce_audio_devices/juce_audio_devices.cpp
    PROPERTIES COMPILE_DEFINITIONS "JUCE_JACK_CLIENT_NAME=\"Kestrova\"")

# The fuzz targets read bytes and text, and none of them reaches the framework's drawing and windows:
# there those modules are compiled without sanitizers or coverage, which would make them a fifth of the
# fuzz build's compiling and only blur the coverage the fuzzers steer by.
if(KESTROVA_FUZZ)
    foreach(module juce_graphics juce_gui_basics juce_gui_extra)
        set_source_files_properties(${JUCE_MODULES_DIR}/${module}/${module}.cpp PROPERTIES COMPILE_OPTIONS -fno-sanitize=all)
    endforeach()
endif()

# The framework's folder listings read their entries through a guard of ours, which leaves out names
# that would overrun the framework's strings. The guard is pulled in by name: a binary whose only
# listing is in a runtime's weak reference (the fuzzer's) would otherwise call a null wrapper.
target_sources(kestrova_juce PRIVATE ${CMAKE_SOURCE_DIR}/platform/files/WellFormedFolderEntries.cpp)
target_link_options(kestrova_juce INTERFACE "LINKER:--wrap=readdir" "LINKER:--undefined=__wrap_readdir")

# juce::String in fmt's "{}" placeholders.
target_include_directories(kestrova_juce PUBLIC ${CMAKE_SOURCE_DIR})

# One precompiled header, built once and reused by every target of ours that asks for it. It names its
# headers by their include paths, never by a path into the source tree: the generated header then reads
# the same from any folder, so the compiler cache serves its compiled form, and with it every source
# that uses it, to a clone in another folder. (The compiler's precompiled form is not reproducible: built
# afresh, it would miss the cache for every source.)
add_library(kestrova_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/pch.cpp)
target_link_libraries(kestrova_pch PRIVATE kestrova_juce kestrova_warnings)
target_precompile_headers(kestrova_pch PRIVATE
    <juce_audio_processors/juce_audio_processors.h>
    <juce_audio_utils/juce_audio_utils.h>
    <juce_dsp/juce_dsp.h>
    <juce_gui_extra/juce_gui_extra.h>
    <fmt/format.h>)

include(cmake/Batches.cmake)

# Every library, test and benchmark of ours is declared through this: it links JUCE and the shared
# warnings, reuses the precompiled header and compiles its sources in batches.
function(kestrova_target target)
    target_link_libraries(${target} PUBLIC kestrova_juce)
    target_link_libraries(${target} PRIVATE kestrova_warnings)
    target_precompile_headers(${target} REUSE_FROM kestrova_pch)
    # Batched once the folder has added all its sources.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL kestrova_batch_sources [[${target}]])")
endfunction()
