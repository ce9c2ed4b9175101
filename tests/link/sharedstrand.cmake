quorvel_add_test(quorvel_connection_shared_strand_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConnectionOnTheCallersStrandTest.cpp ${CMAKE_CURRENT_LIST_DIR}/FakeMachine.cpp
  MAIN plain
  LIBRARIES quorvel_engine
  LABELS engine)
