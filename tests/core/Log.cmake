kestrova_add_test(kestrova_log_tests SOURCES LogTest.cpp LIBS kestrova_core)
