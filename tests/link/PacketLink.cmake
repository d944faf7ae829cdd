kestrova_add_test(kestrova_packet_link_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/PacketFramingTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/BluetoothBridgeTest.cpp
    LIBS kestrova_link kestrova_sim)
