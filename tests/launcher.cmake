# Driver tests of the launcher: its list, its source view and editor, and its event monitor.
# XDG_DATA_HOME points into the build tree so that no test can reach the real
# data folder; the tests that write there use temporary folders of their own.
set(launcher_test_env ${FORMS_TEST_ENV} XDG_DATA_HOME=${CMAKE_CURRENT_BINARY_DIR}/launcher_test_data)
foreach(name launcher_test studio_test studio_fit_test editor_test)
  add_executable(${name} ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp ${CMAKE_CURRENT_LIST_DIR}/test_main.cpp)
  target_link_libraries(${name} PRIVATE launcher_ui Qt6::Test GTest::gtest)
  gtest_discover_tests(${name} PROPERTIES ENVIRONMENT "${launcher_test_env}" DISCOVERY_TIMEOUT 30)
endforeach()
target_compile_definitions(launcher_test PRIVATE FORMS_PROGRAMS_DIR="${CMAKE_SOURCE_DIR}/programs")

# A stand-in for a program that reports to the monitor, for the studio's tests.
add_executable(monitor_client ${CMAKE_CURRENT_LIST_DIR}/monitor_client.cpp)
set_target_properties(monitor_client PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
target_compile_definitions(studio_test PRIVATE FORMS_MONITOR_CLIENT="$<TARGET_FILE:monitor_client>")
add_dependencies(studio_test monitor_client)
# The studio on the screen its environment gives it, for the fit test.
add_executable(studio_fit_child ${CMAKE_CURRENT_LIST_DIR}/studio_fit_child.cpp)
target_link_libraries(studio_fit_child PRIVATE launcher_ui Qt6::Test)
set_target_properties(studio_fit_child PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
target_compile_definitions(studio_fit_test PRIVATE STUDIO_FIT_CHILD="$<TARGET_FILE:studio_fit_child>")
add_dependencies(studio_fit_test studio_fit_child)
# A studio that saves again and again, for the editor test to kill mid-write.
add_executable(editor_save_child ${CMAKE_CURRENT_LIST_DIR}/editor_save_child.cpp)
target_link_libraries(editor_save_child PRIVATE launcher_ui)
add_dependencies(editor_test editor_save_child)
target_compile_definitions(editor_test PRIVATE FORMS_PROGRAMS_DIR="${CMAKE_SOURCE_DIR}/programs"
  FORMS_LAUNCHER_DIR="${CMAKE_SOURCE_DIR}/launcher"
  SAVE_CHILD="$<TARGET_FILE:editor_save_child>")
