quorvel_add_test(quorvel_core_values_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/JobFileTest.cpp ${CMAKE_CURRENT_LIST_DIR}/UploadRecordTest.cpp
  MAIN plain
  LIBRARIES quorvel_values
  LABELS values)
