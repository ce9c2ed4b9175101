target_sources(quorvel_application PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AppModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AppPersistence.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PreferencesStore.cpp)
