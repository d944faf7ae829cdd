# The application shell under Xvfb: look-and-feel, About dialog, settings file, main window and the
# whole program started as a child process.
kestrova_add_test(kestrova_shell_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/ShellLookAndFeelTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ShellAboutWindowTest.cpp
    LIBS kestrova_app
    DISPLAY)
target_compile_definitions(kestrova_shell_tests PRIVATE KESTROVA_SHELL_ARTEFACTS_DIR="${CMAKE_CURRENT_BINARY_DIR}/artefacts")
