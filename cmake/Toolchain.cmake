# Compiler launcher, sanitizers and warnings shared by every target of ours.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    # Several build folders share one cache: hash paths relative to the source tree.
    set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CCACHE_PROGRAM})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_C_COMPILER_LAUNCHER})
endif()

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE Debug CACHE STRING "Build type" FORCE)
endif()

# Optimised a little even in Debug: the DSP tests render seconds of audio under the sanitizers.
set(CMAKE_CXX_FLAGS_DEBUG "-O1 -g")
set(CMAKE_C_FLAGS_DEBUG "-O1 -g")

if(KESTROVA_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# Symbol names in crash backtraces: only the program and the crash tests export their symbols, which
# would otherwise add their whole table to every test binary.
add_link_options("$<$<OR:$<STREQUAL:$<TARGET_PROPERTY:NAME>,Kestrova>,$<STREQUAL:$<TARGET_PROPERTY:NAME>,kestrova_crash_tests>>:-rdynamic>")

# Warnings for our own code only; JUCE's module sources get none of these.
add_library(kestrova_warnings INTERFACE)
target_compile_options(kestrova_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)
