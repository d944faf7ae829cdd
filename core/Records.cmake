# Controller records, their packed form and the preset codec.
target_sources(kestrova_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/BezierPoints.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MappingText.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NumberText.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PresetCodec.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TreeHelpers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/YuvoPacking.cpp
    ${CMAKE_CURRENT_LIST_DIR}/YuvoRecords.cpp)
