quorvel_add_test(quorvel_transfer_values_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProgressAndUploadErrorTest.cpp
  MAIN plain
  LIBRARIES quorvel_values
  LABELS values)
