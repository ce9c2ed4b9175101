# quorvel-cli against quorvel-sim, both as child processes on loopback.
if(TARGET quorvel-cli AND TARGET quorvel-cli-test AND TARGET quorvel-sim)
  quorvel_add_test(quorvel_e2e_tests
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/SimulatorProcess.cpp
      ${CMAKE_CURRENT_LIST_DIR}/UploadEndToEndTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/CommandLineEndToEndTest.cpp
    MAIN qt_core
    LIBRARIES quorvel_values Qt6::Core
    LABELS e2e)
  target_compile_definitions(quorvel_e2e_tests PRIVATE
    QUORVEL_SIM_PATH="$<TARGET_FILE:quorvel-sim>"
    QUORVEL_CLI_PATH="$<TARGET_FILE:quorvel-cli-test>"
    QUORVEL_INSTALLED_CLI_PATH="$<TARGET_FILE:quorvel-cli>")
  add_dependencies(quorvel_e2e_tests quorvel-cli quorvel-cli-test quorvel-sim)

  # The command line's own pieces, without a process: its text output and its fixed waits.
  quorvel_add_test(quorvel_cli_tests
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/DiscoveredMachineLineTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/ProductionTimeoutsTest.cpp
      ${CMAKE_SOURCE_DIR}/src/cli/CliCommands.cpp
      ${CMAKE_SOURCE_DIR}/src/cli/CliArguments.cpp
      ${CMAKE_SOURCE_DIR}/src/cli/ProgressBoard.cpp
    MAIN qt_core
    LIBRARIES quorvel_engine quorvel_application Qt6::Core Qt6::Network
    LABELS values)
endif()

quorvel_add_test(quorvel_sim_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/UploadCommandReaderTest.cpp
    ${CMAKE_SOURCE_DIR}/tools/machine-sim/UploadCommandReader.cpp
  LIBRARIES quorvel_values Qt6::Core
  LABELS values)
target_include_directories(quorvel_sim_tests PRIVATE "${CMAKE_SOURCE_DIR}/tools/machine-sim")
