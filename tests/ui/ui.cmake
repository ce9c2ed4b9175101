quorvel_add_test(ui_widgets
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/FakeServices.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UiHarness.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ContentViewTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DetailCardsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UploadConfirmationTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShellTest.cpp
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
