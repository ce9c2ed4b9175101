quorvel_add_test(quorvel_upload_session_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CncUploadSessionTest.cpp
  MAIN plain
  LIBRARIES quorvel_values
  LABELS values)

quorvel_add_test(quorvel_file_uploader_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CncFileUploaderTest.cpp ${CMAKE_CURRENT_LIST_DIR}/../link/FakeMachine.cpp
  MAIN plain
  LIBRARIES quorvel_engine
  LABELS engine)
