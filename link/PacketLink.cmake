# Controller packet link: the frame and the bridge that carries frames over the packet characteristic.
target_sources(kestrova_link PRIVATE ${CMAKE_CURRENT_LIST_DIR}/PacketFraming.cpp)
