# The application shell: the look-and-feel library that the views also link, the application
# object, the main window with its menu and commands, the About dialog, and the executable.

add_library(kestrova_lookandfeel STATIC ${CMAKE_CURRENT_LIST_DIR}/KestrovaLookAndFeel.cpp)
kestrova_target(kestrova_lookandfeel)
target_link_libraries(kestrova_lookandfeel PUBLIC kestrova_core kestrova_resources)

target_link_libraries(kestrova_app PUBLIC kestrova_lookandfeel kestrova_core)

target_sources(kestrova_app PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/AboutWindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PresetBankCommands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StandaloneFilterApp.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StandaloneFilterWindow.cpp)

add_executable(Kestrova ${CMAKE_CURRENT_LIST_DIR}/Main.cpp)
kestrova_target(Kestrova)
target_link_libraries(Kestrova PRIVATE kestrova_app)
