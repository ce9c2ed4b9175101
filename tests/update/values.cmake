quorvel_add_test(quorvel_update_values_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VersionAndFeedTest.cpp
  MAIN plain
  LIBRARIES quorvel_values
  LABELS values)
