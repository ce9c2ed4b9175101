target_sources(quorvel_engine PRIVATE NetworkThread.cpp)
