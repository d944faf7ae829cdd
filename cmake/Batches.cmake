# Our sources compile in batches: a generated file includes up to KESTROVA_BATCH_SIZE of a target's
# sources, so the framework's inline code is compiled and instrumented once per batch instead of once
# per source, and the shared precompiled header, which takes seconds to load, is loaded once per batch.
# A batch names its sources by their path in the tree, never by an absolute path, so it reads the same
# from any folder and the compiler cache serves it to another clone. A source that cannot share a unit
# with others sets SKIP_UNITY_BUILD_INCLUSION and compiles alone, as does one with definitions of its
# own. Sources that include the X server's headers, whose macros (None, Status, Bool) would break the
# sources after them, are batched only with one another.

set(KESTROVA_BATCH_SIZE 32 CACHE STRING "Sources of a target compiled as one unit (1: each alone)")

# Writes the batches of `paths` as <target>-<prefix><n>.cpp in `folder` and appends their files to the
# list named by `outVar`; a list of fewer than two sources is appended as it is.
function(kestrova_write_batches target folder prefix paths outVar)
    set(result ${${outVar}})
    list(LENGTH paths count)
    if(count LESS 2 OR KESTROVA_BATCH_SIZE LESS 2)
        list(APPEND result ${paths})
        set(${outVar} ${result} PARENT_SCOPE)
        return()
    endif()

    set(content)
    set(inBatch 0)
    set(index 0)
    list(SORT paths)
    list(GET paths -1 last)
    foreach(path IN LISTS paths)
        cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE relative)
        string(APPEND content "#include \"${relative}\"\n")
        math(EXPR inBatch "${inBatch} + 1")
        if(inBatch EQUAL KESTROVA_BATCH_SIZE OR path STREQUAL last)
            set(batchFile ${folder}/${target}-${prefix}${index}.cpp)
            # Rewritten only when it changes, so a reconfigure rebuilds nothing.
            file(CONFIGURE OUTPUT ${batchFile} CONTENT "${content}")
            list(APPEND result ${batchFile})
            math(EXPR index "${index} + 1")
            set(content)
            set(inBatch 0)
        endif()
    endforeach()
    set(${outVar} ${result} PARENT_SCOPE)
endfunction()

function(kestrova_batch_sources target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(sourceDir ${target} SOURCE_DIR)
    get_target_property(binaryDir ${target} BINARY_DIR)

    set(batched)
    set(batchedWithX)
    set(kept)
    foreach(source IN LISTS sources)
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${sourceDir} NORMALIZE OUTPUT_VARIABLE path)
        cmake_path(IS_PREFIX CMAKE_SOURCE_DIR ${path} NORMALIZE inTree)
        cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${path} NORMALIZE generated)
        set(batchable FALSE)
        if(inTree AND NOT generated AND path MATCHES "\\.cpp$")
            get_source_file_property(alone ${path} DIRECTORY ${sourceDir} SKIP_UNITY_BUILD_INCLUSION)
            get_source_file_property(definitions ${path} DIRECTORY ${sourceDir} COMPILE_DEFINITIONS)
            if(NOT alone AND NOT definitions)
                set(batchable TRUE)
            endif()
        endif()
        if(batchable)
            file(STRINGS ${path} xIncludes REGEX "^#include <X11/")
            if(xIncludes)
                list(APPEND batchedWithX ${path})
            else()
                list(APPEND batched ${path})
            endif()
        else()
            list(APPEND kept ${source})
        endif()
    endforeach()

    set(folder ${binaryDir}/batches)
    set(units ${kept})
    kestrova_write_batches(${target} ${folder} "" "${batched}" units)
    kestrova_write_batches(${target} ${folder} "x" "${batchedWithX}" units)

    # Batches of an earlier configuration that had more of them would otherwise stay behind.
    file(GLOB earlier ${folder}/${target}-*.cpp)
    if(earlier)
        list(REMOVE_ITEM earlier ${units})
    endif()
    if(earlier)
        file(REMOVE ${earlier})
    endif()

    set_property(TARGET ${target} PROPERTY SOURCES ${units})
    # A source included into a batch reads to GCC as a header, and a test fixture from a source's
    # anonymous namespace would be warned about in every test derived from it.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()
