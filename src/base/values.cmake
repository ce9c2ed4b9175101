target_sources(quorvel_values PRIVATE DecimalText.cpp JsonInteger.cpp StrictUtf8.cpp)
