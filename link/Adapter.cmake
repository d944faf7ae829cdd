# Bluetooth adapter: the adapter tree, scanning, connection and GATT discovery, notifications and the
# per-device write queue, and the transport that controller connections hold.
target_sources(kestrova_link PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/BleAdapter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BleTransport.cpp)
target_link_libraries(kestrova_link PUBLIC kestrova_platform_ble)
