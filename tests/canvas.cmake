# The drawing surface, tested on pixels. Included from tests/CMakeLists.txt.
add_executable(canvas_test ${CMAKE_CURRENT_LIST_DIR}/canvas_test.cpp)
# canvas.h is internal to the runtime.
target_include_directories(canvas_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../runtime/src)
target_link_libraries(canvas_test PRIVATE forms Qt6::Gui GTest::gtest)
gtest_discover_tests(canvas_test
  PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen
  DISCOVERY_TIMEOUT 30)

# The fast drawing paths, held against the pixel-by-pixel reference: random
# figures (canvas_paths_test) and huge rings across the surface (canvas_rings_test).
foreach(name canvas_paths_test canvas_rings_test)
  add_executable(${name} ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp
    ${CMAKE_CURRENT_LIST_DIR}/canvas_reference.cpp)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../runtime/src)
  target_link_libraries(${name} PRIVATE forms Qt6::Gui GTest::gtest)
  gtest_discover_tests(${name}
    PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen
    DISCOVERY_TIMEOUT 30)
endforeach()
