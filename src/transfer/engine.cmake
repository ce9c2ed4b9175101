target_sources(quorvel_engine PRIVATE CncUploadSession.cpp CncFilename.cpp CncCapability.cpp CncFileUploader.cpp JobFileReader.cpp)
