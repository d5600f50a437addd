# Driver tests of the launcher: its list, its source view and its event monitor.
foreach(name launcher_test studio_test)
  add_executable(${name} ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp ${CMAKE_CURRENT_LIST_DIR}/test_main.cpp)
  target_link_libraries(${name} PRIVATE launcher_ui Qt6::Test GTest::gtest)
  gtest_discover_tests(${name} PROPERTIES ENVIRONMENT "${FORMS_TEST_ENV}" DISCOVERY_TIMEOUT 30)
endforeach()
target_compile_definitions(launcher_test PRIVATE FORMS_PROGRAMS_DIR="${CMAKE_SOURCE_DIR}/programs")
