kestrova_add_test(kestrova_sim_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/SimulatedBluetoothTest.cpp
    LIBS kestrova_sim)
