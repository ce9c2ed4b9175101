quorvel_add_test(quorvel_discovery_engine_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LANMachineDiscovererTest.cpp
  LIBRARIES quorvel_engine
  LABELS engine)
