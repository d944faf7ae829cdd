# The plug-in holder: devices, player and the processor they play.
target_sources(kestrova_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/StandalonePluginHolder.cpp)
target_link_libraries(kestrova_app PUBLIC kestrova_processor)
