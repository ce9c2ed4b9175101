target_sources(quorvel_values
  PRIVATE ByteReaders.cpp CRC16CCITT.cpp CncFrameParser.cpp CncPacket.cpp CncPacketDecoder.cpp
          CncPacketError.cpp CncPacketType.cpp)
