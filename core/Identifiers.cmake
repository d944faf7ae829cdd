# The shared tables of mapping kinds, button and slot icons; the identifier headers need no sources.
target_sources(kestrova_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/SharedTables.cpp)
target_link_libraries(kestrova_core PUBLIC kestrova_resources)
