# The drawing surface, tested on pixels. Included from tests/CMakeLists.txt.
add_executable(canvas_test ${CMAKE_CURRENT_LIST_DIR}/canvas_test.cpp)
# canvas.h is internal to the runtime.
target_include_directories(canvas_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../runtime/src)
target_link_libraries(canvas_test PRIVATE forms Qt6::Gui GTest::gtest)
gtest_discover_tests(canvas_test
  PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen
  DISCOVERY_TIMEOUT 30)

# The fast drawing paths, held against the pixel-by-pixel reference.
add_executable(canvas_paths_test ${CMAKE_CURRENT_LIST_DIR}/canvas_paths_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/canvas_reference.cpp)
target_include_directories(canvas_paths_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../runtime/src)
target_link_libraries(canvas_paths_test PRIVATE forms Qt6::Gui GTest::gtest)
gtest_discover_tests(canvas_paths_test
  PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen
  DISCOVERY_TIMEOUT 30)
