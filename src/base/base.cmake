target_sources(quorvel_values PRIVATE Logger.cpp QuorvelError.cpp EscapedText.cpp)
