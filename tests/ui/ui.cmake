quorvel_add_test(ui_widgets
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/FakeServices.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UiHarness.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ContentViewTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DetailCardsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UploadConfirmationTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KeyboardTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LayoutAndContrastTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MachineStatusTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShellTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TransferStatesTest.cpp
  MAIN qt_widgets
  LIBRARIES quorvel_ui Qt6::Test
  LABELS ui)

quorvel_add_test(ui_gallery
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/FakeServices.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UiHarness.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GalleryTest.cpp
  MAIN qt_widgets
  LIBRARIES quorvel_ui Qt6::Test
  LABELS ui)
target_compile_definitions(ui_gallery PRIVATE QUORVEL_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")

# The desktop program answers --help and --version in a terminal with no display at all.
add_test(NAME quorvel_help_without_display
  COMMAND sh "${CMAKE_CURRENT_LIST_DIR}/help-without-display.sh" $<TARGET_FILE:quorvel> "${PROJECT_VERSION}")
set_tests_properties(quorvel_help_without_display PROPERTIES LABELS ui)

# The gallery once more at a scale of 1.25 (the scale must be set before the application starts).
add_test(NAME ui_gallery_scaled COMMAND ui_gallery --gtest_filter=Looks/GalleryTest.*/light)
set_tests_properties(ui_gallery_scaled PROPERTIES LABELS ui
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=1.25")
