# The program and its benchmarks allocate through Debian's jemalloc (libjemalloc-dev), which the program
# configures itself (platform/memory). A sanitizer brings an allocator of its own: its builds, ours or one
# made with -fsanitize flags of its own, keep the C library's, as does -DKESTROVA_JEMALLOC=OFF. Targets
# link kestrova_allocator where it exists; KESTROVA_JEMALLOC is defined for them then.
option(KESTROVA_JEMALLOC "Link Debian's jemalloc into the program and its benchmarks" ON)

set(kestrovaFlags "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}")
if(KESTROVA_JEMALLOC AND NOT KESTROVA_SANITIZE AND NOT kestrovaFlags MATCHES "-fsanitize=")
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(JEMALLOC REQUIRED IMPORTED_TARGET jemalloc)
    add_library(kestrova_allocator INTERFACE)
    # Nothing of ours may call it by name: it is linked for the malloc it brings all the same.
    target_link_libraries(kestrova_allocator INTERFACE -Wl,--push-state,--no-as-needed PkgConfig::JEMALLOC
        -Wl,--pop-state)
    target_compile_definitions(kestrova_allocator INTERFACE KESTROVA_JEMALLOC=1)
endif()
