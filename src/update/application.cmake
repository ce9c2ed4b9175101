target_sources(quorvel_application PRIVATE ${CMAKE_CURRENT_LIST_DIR}/UpdateChecker.cpp)
