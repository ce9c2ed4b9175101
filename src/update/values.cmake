target_sources(quorvel_values PRIVATE AppVersion.cpp UpdateFeed.cpp)
