target_sources(quorvel_values
  PRIVATE ConnectionStatus.cpp DiscoveryPacketError.cpp IPv4Address.cpp Machine.cpp CncDiscoveryDatagram.cpp)
