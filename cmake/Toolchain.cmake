# Compiler launcher, sanitizers and warnings shared by every target of ours.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    # Several build folders share one cache: hash paths relative to the source tree. A miss takes its
    # includes from the compiler's dependency file instead of running the preprocessor first: with the
    # framework's headers that preprocessing is most of a second per source, and a clean build misses on all.
    # Those includes are hashed after the compile, so a file edited while it compiled must keep the result
    # out of the cache (ccache's own check of the includes' times), or every tree sharing the cache would
    # take the object of the text the file no longer holds.
    set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1
        CCACHE_DEPEND=1 CCACHE_SLOPPINESS=pch_defines,time_macros ${CCACHE_PROGRAM})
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
    # Function names and line tables are all a sanitizer report needs; full debug information nearly
    # doubles every compile and makes the shared precompiled header half a gigabyte.
    set(CMAKE_CXX_FLAGS_DEBUG "-O1 -g1")
    set(CMAKE_C_FLAGS_DEBUG "-O1 -g1")
endif()

# The LLVM linker links a sanitized test binary in a quarter of the time of the default one.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" KESTROVA_LINKER_IS_LLD)
if(KESTROVA_LINKER_IS_LLD)
    add_link_options(-fuse-ld=lld)
endif()

# A crash report reads the full symbol tables; should the process that reads them fail, the program's
# exported functions still name its frames. Only the program exports them: the crash tests hold what
# the full tables name.
add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:NAME>,Kestrova>:-rdynamic>")

# Every pointer in a position-independent binary's data needs a relocation; packed, the table of a
# sanitized test binary shrinks from tens of megabytes to under one. Older linkers only warn about the
# option, hence the fatal warnings in the check.
set(packCheck -Wl,--fatal-warnings -Wl,-z,pack-relative-relocs)
if(KESTROVA_LINKER_IS_LLD)
    list(PREPEND packCheck -fuse-ld=lld)
endif()
check_linker_flag(CXX "${packCheck}" KESTROVA_LINKER_PACKS_RELOCATIONS)
if(KESTROVA_LINKER_PACKS_RELOCATIONS)
    add_link_options(-Wl,-z,pack-relative-relocs)
endif()

# A sanitized test binary's link takes the better part of a gigabyte while compiles run beside it:
# one link at a time per 2.5 GB of memory, so that a small machine links without swapping.
cmake_host_system_information(RESULT totalMemoryMb QUERY TOTAL_PHYSICAL_MEMORY)
math(EXPR defaultLinkJobs "${totalMemoryMb} / 2560")
if(defaultLinkJobs LESS 1)
    set(defaultLinkJobs 1)
endif()
set(KESTROVA_LINK_JOBS ${defaultLinkJobs} CACHE STRING "Links run at once (Ninja)")
set_property(GLOBAL APPEND PROPERTY JOB_POOLS kestrova_link_pool=${KESTROVA_LINK_JOBS})
set(CMAKE_JOB_POOL_LINK kestrova_link_pool)

# Warnings for our own code only; JUCE's module sources get none of these.
add_library(kestrova_warnings INTERFACE)
target_compile_options(kestrova_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)
