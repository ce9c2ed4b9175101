target_sources(quorvel_engine PRIVATE CallbackGate.cpp NetworkThread.cpp StrandTask.cpp)
