quorvel_add_test(quorvel_connection_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CncConnectionTest.cpp ${CMAKE_CURRENT_LIST_DIR}/FakeMachine.cpp
  MAIN plain
  LIBRARIES quorvel_engine
  LABELS engine)
