# Controller message catalogue: packet header, message ids, device records, gesture payload and the
# packet builders.
target_sources(kestrova_link PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/BankRequest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DeviceRecords.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GesturePayload.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PacketBuilders.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PacketHeader.cpp)
