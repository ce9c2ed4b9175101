quorvel_add_test(quorvel_upload_session_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MakeraUploadSessionTest.cpp
  MAIN plain
  LIBRARIES quorvel_engine
  LABELS values)
