kestrova_add_test(kestrova_holder_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/HolderTest.cpp
    LIBS kestrova_app)

kestrova_add_test(kestrova_holder_dialog_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/HolderDialogTest.cpp
    LIBS kestrova_app
    DISPLAY)
