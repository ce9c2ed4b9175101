target_sources(quorvel_values PRIVATE JobFile.cpp JobFileError.cpp ReferenceDate.cpp UploadRecord.cpp)
