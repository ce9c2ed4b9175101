quorvel_add_test(quorvel_base_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ErrorDescriptionTest.cpp
  LIBRARIES quorvel_values Qt6::Core
  LABELS values)
