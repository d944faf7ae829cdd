kestrova_add_test(kestrova_adapter_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/AdapterConnectionTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/AdapterScanTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/AdapterStatusTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/AdapterWriteQueueTest.cpp
    LIBS kestrova_link kestrova_sim)
