kestrova_add_test(kestrova_messages_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/MessagesTest.cpp
    LIBS kestrova_link)
