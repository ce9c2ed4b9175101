quorvel_add_test(quorvel_discovery_values_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MachineRecordTest.cpp ${CMAKE_CURRENT_LIST_DIR}/DiscoveryDatagramTest.cpp
  MAIN plain
  LIBRARIES quorvel_values
  LABELS values)
