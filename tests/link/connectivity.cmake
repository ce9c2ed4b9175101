quorvel_add_test(quorvel_connectivity_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/NetworkMachineConnectorTest.cpp
  LIBRARIES quorvel_engine
  LABELS engine)
