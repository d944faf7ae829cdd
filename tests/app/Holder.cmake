# The holder is compiled into its own suites so that they do not wait for the rest of the shell.
kestrova_add_test(kestrova_holder_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/HolderTest.cpp
        ${CMAKE_SOURCE_DIR}/app/StandalonePluginHolder.cpp
    LIBS kestrova_processor)

kestrova_add_test(kestrova_holder_dialog_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/HolderDialogTest.cpp
        ${CMAKE_SOURCE_DIR}/app/StandalonePluginHolder.cpp
    LIBS kestrova_processor
    DISPLAY)
