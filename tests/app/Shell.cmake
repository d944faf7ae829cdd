# The application shell under Xvfb: look-and-feel, About dialog, settings file, main window and the
# whole program started as a child process.
find_package(X11 REQUIRED)

kestrova_add_test(kestrova_shell_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/ShellAboutWindowTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ShellApplicationTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ShellDesktop.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ShellLookAndFeelTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ShellPresetBankCommandsTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ShellProgramTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ShellSettingsTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ShellWindowTest.cpp
    LIBS kestrova_app X11::X11
    DISPLAY)

# Screenshots land in the build folder; the program tests start the built executable.
target_compile_definitions(kestrova_shell_tests PRIVATE
    KESTROVA_SHELL_ARTEFACTS_DIR="${CMAKE_CURRENT_BINARY_DIR}/artefacts"
    KESTROVA_EXECUTABLE="$<TARGET_FILE:Kestrova>")
add_dependencies(kestrova_shell_tests Kestrova)
