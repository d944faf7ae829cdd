# The main processor links everything below it, so it is a library of its own.
add_library(kestrova_processor STATIC
    ${CMAKE_CURRENT_LIST_DIR}/BuiltInInstruments.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KestrovaAudioProcessor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KestrovaEditor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MidiThruQueue.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PresetBank.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProcessorServices.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProcessorState.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SavedTreeReader.cpp)
kestrova_target(kestrova_processor)
target_link_libraries(kestrova_processor PUBLIC kestrova_core kestrova_resources kestrova_link kestrova_platform_ble
    kestrova_platform_crash kestrova_lookandfeel)
