kestrova_add_test(kestrova_platform_ble_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/BleExecutorTest.cpp
    LIBS kestrova_platform_ble)
