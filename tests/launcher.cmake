add_executable(launcher_test ${CMAKE_CURRENT_LIST_DIR}/launcher_test.cpp)
target_link_libraries(launcher_test PRIVATE launcher_ui Qt6::Test GTest::gtest)
gtest_discover_tests(launcher_test
  PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen
  DISCOVERY_TIMEOUT 30)
target_compile_definitions(launcher_test PRIVATE FORMS_PROGRAMS_DIR="${CMAKE_SOURCE_DIR}/programs")

add_executable(studio_test ${CMAKE_CURRENT_LIST_DIR}/studio_test.cpp)
target_link_libraries(studio_test PRIVATE launcher_ui Qt6::Test GTest::gtest)
gtest_discover_tests(studio_test
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8;LC_ALL=C.UTF-8"
  DISCOVERY_TIMEOUT 30)
