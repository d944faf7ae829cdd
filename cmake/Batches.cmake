# Our sources compile in batches: a generated file includes up to KESTROVA_BATCH_SIZE of a target's
# sources, so the framework's inline code is compiled and instrumented once per batch instead of once
# per source. A batch names its sources by their path in the tree, never by an absolute path, so it reads
# the same from any folder and the compiler cache serves it to another clone. A source that cannot share
# a unit with others sets SKIP_UNITY_BUILD_INCLUSION and compiles alone, as does one with definitions of
# its own and one that includes the X server's headers, whose macros (None, Status, Bool) would break the
# sources after it.

set(KESTROVA_BATCH_SIZE 8 CACHE STRING "Sources of a target compiled as one unit (1: each alone)")

function(kestrova_batch_sources target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(sourceDir ${target} SOURCE_DIR)
    get_target_property(binaryDir ${target} BINARY_DIR)

    set(batched)
    set(kept)
    foreach(source IN LISTS sources)
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${sourceDir} NORMALIZE OUTPUT_VARIABLE path)
        cmake_path(IS_PREFIX CMAKE_SOURCE_DIR ${path} NORMALIZE inTree)
        cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${path} NORMALIZE generated)
        set(batchable FALSE)
        if(inTree AND NOT generated AND path MATCHES "\\.cpp$")
            get_source_file_property(alone ${path} DIRECTORY ${sourceDir} SKIP_UNITY_BUILD_INCLUSION)
            get_source_file_property(definitions ${path} DIRECTORY ${sourceDir} COMPILE_DEFINITIONS)
            file(STRINGS ${path} xIncludes REGEX "^#include <X11/")
            if(NOT alone AND NOT definitions AND NOT xIncludes)
                set(batchable TRUE)
            endif()
        endif()
        if(batchable)
            list(APPEND batched ${path})
        else()
            list(APPEND kept ${source})
        endif()
    endforeach()

    list(LENGTH batched count)
    if(count LESS 2 OR KESTROVA_BATCH_SIZE LESS 2)
        return()
    endif()

    set(folder ${binaryDir}/batches)
    set(batchFiles)
    set(content)
    set(inBatch 0)
    list(SORT batched)
    list(GET batched -1 last)
    foreach(path IN LISTS batched)
        cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE relative)
        string(APPEND content "#include \"${relative}\"\n")
        math(EXPR inBatch "${inBatch} + 1")
        if(inBatch EQUAL KESTROVA_BATCH_SIZE OR path STREQUAL last)
            list(LENGTH batchFiles index)
            set(batchFile ${folder}/${target}-${index}.cpp)
            # Rewritten only when it changes, so a reconfigure rebuilds nothing.
            file(CONFIGURE OUTPUT ${batchFile} CONTENT "${content}")
            list(APPEND batchFiles ${batchFile})
            set(content)
            set(inBatch 0)
        endif()
    endforeach()

    # Batches of an earlier configuration that had more of them would otherwise stay behind.
    file(GLOB earlier ${folder}/${target}-*.cpp)
    list(REMOVE_ITEM earlier ${batchFiles})
    if(earlier)
        file(REMOVE ${earlier})
    endif()

    set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${batchFiles})
    # A source included into a batch reads to GCC as a header, and a test fixture from a source's
    # anonymous namespace would be warned about in every test derived from it.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()
