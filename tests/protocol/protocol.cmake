quorvel_add_test(quorvel_protocol_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PacketCodecTest.cpp ${CMAKE_CURRENT_LIST_DIR}/FrameParserTest.cpp
  MAIN plain
  LIBRARIES quorvel_values
  LABELS values)
