# Checks the pictures committed under programs/ (redrawn by tools/picgen).
add_executable(pictures_test ${CMAKE_CURRENT_LIST_DIR}/pictures_test.cpp)
target_link_libraries(pictures_test PRIVATE GTest::gtest_main Qt6::Gui)
target_compile_definitions(pictures_test PRIVATE FORMS_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
gtest_discover_tests(pictures_test)
