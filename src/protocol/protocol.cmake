target_sources(quorvel_values
  PRIVATE ByteReaders.cpp CRC16CCITT.cpp MakeraFrameParser.cpp MakeraPacket.cpp MakeraPacketDecoder.cpp
          MakeraPacketError.cpp MakeraPacketType.cpp)
