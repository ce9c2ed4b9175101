quorvel_add_test(quorvel_persistence_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PreferencesStoreTest.cpp ${CMAKE_CURRENT_LIST_DIR}/AppPersistenceTest.cpp
  MAIN qt_core
  LIBRARIES quorvel_application Qt6::Test
  LABELS application)

quorvel_add_test(quorvel_app_model_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AppModelTest.cpp
  MAIN qt_core
  LIBRARIES quorvel_application Qt6::Test
  LABELS application)

quorvel_add_test(quorvel_ui_thread_adapter_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/UIThreadAdapterTest.cpp
  MAIN qt_core
  LIBRARIES quorvel_application Qt6::Test
  LABELS application)

if(TARGET quorvel-sim)
  quorvel_add_test(quorvel_app_model_simulator_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/AppModelSimulatorTest.cpp
    MAIN qt_core
    LIBRARIES quorvel_application Qt6::Test
    LABELS application)
  target_compile_definitions(quorvel_app_model_simulator_tests PRIVATE QUORVEL_SIM_PATH="$<TARGET_FILE:quorvel-sim>")
  add_dependencies(quorvel_app_model_simulator_tests quorvel-sim)
endif()
