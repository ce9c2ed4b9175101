target_sources(quorvel_engine PRIVATE CncConnection.cpp)
