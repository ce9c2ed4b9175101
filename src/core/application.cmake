target_sources(quorvel_application PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AppModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AppPersistence.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EngineNetwork.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EngineServices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PreferencesStore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UIThreadConnector.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UIThreadDelivery.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UIThreadDiscoverer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UIThreadTaskHandle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UIThreadUploader.cpp)
