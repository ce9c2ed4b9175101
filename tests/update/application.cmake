quorvel_add_test(quorvel_update_checker_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/UpdateCheckerTest.cpp
  MAIN qt_core
  LIBRARIES quorvel_application Qt6::Test
  LABELS application)
