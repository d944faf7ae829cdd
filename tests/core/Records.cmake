kestrova_add_test(kestrova_records_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/RecordsCodecTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/RecordsPackingTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/RecordsTextTest.cpp
    LIBS kestrova_core)
