target_sources(quorvel_values PRIVATE TransferProgress.cpp UploadError.cpp)
