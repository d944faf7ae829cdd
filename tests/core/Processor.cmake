kestrova_add_test(kestrova_processor_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/ProcessorTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ProcessorStateTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ProcessorAudioTest.cpp
    LIBS kestrova_processor)
