# Driver tests of the launcher: its list, its source view and its event monitor.
foreach(name launcher_test studio_test)
  add_executable(${name} ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp ${CMAKE_CURRENT_LIST_DIR}/test_main.cpp)
  target_link_libraries(${name} PRIVATE launcher_ui Qt6::Test GTest::gtest)
  gtest_discover_tests(${name} PROPERTIES ENVIRONMENT "${FORMS_TEST_ENV}" DISCOVERY_TIMEOUT 30)
endforeach()
target_compile_definitions(launcher_test PRIVATE FORMS_PROGRAMS_DIR="${CMAKE_SOURCE_DIR}/programs")

# A stand-in for a program that reports to the monitor, for the studio's tests.
add_executable(monitor_client ${CMAKE_CURRENT_LIST_DIR}/monitor_client.cpp)
set_target_properties(monitor_client PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
target_compile_definitions(studio_test PRIVATE FORMS_MONITOR_CLIENT="$<TARGET_FILE:monitor_client>")
add_dependencies(studio_test monitor_client)
