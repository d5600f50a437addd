# Driver tests of the launcher: its list, its source view and editor, and its event monitor.
# XDG_DATA_HOME points into the build tree so that no test can reach the real
# data folder; the tests that write there use temporary folders of their own.
set(launcher_test_env ${FORMS_TEST_ENV} XDG_DATA_HOME=${CMAKE_CURRENT_BINARY_DIR}/launcher_test_data)
# The layout tests open the studio on a desktop's screen, not the offscreen
# platform's 800 x 600 (their child process tries smaller and doubled ones).
set(studio_fit_env ${launcher_test_env})
list(TRANSFORM studio_fit_env REPLACE "^QT_QPA_PLATFORM=.*$"
  "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_LIST_DIR}/screen_1280x800.json")
foreach(name launcher_test studio_test studio_fit_test editor_test inspector_test file_write_test studio_starts_test)
  add_executable(${name} ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp ${CMAKE_CURRENT_LIST_DIR}/test_main.cpp)
  target_link_libraries(${name} PRIVATE launcher_ui Qt6::Test GTest::gtest)
  if(name STREQUAL studio_fit_test)
    gtest_discover_tests(${name} PROPERTIES ENVIRONMENT "${studio_fit_env}" DISCOVERY_TIMEOUT 30)
  else()
    gtest_discover_tests(${name} PROPERTIES ENVIRONMENT "${launcher_test_env}" DISCOVERY_TIMEOUT 30)
  endif()
endforeach()
target_compile_definitions(launcher_test PRIVATE FORMS_PROGRAMS_DIR="${CMAKE_SOURCE_DIR}/programs")

# A stand-in for a program that reports to the monitor, for the studio's tests.
add_executable(monitor_client ${CMAKE_CURRENT_LIST_DIR}/monitor_client.cpp)
set_target_properties(monitor_client PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
# It dies of the signals it is told to raise, as a program would; the
# sanitizers would catch them and end it with a status instead.
if(FORMS_SANITIZE)
  target_compile_options(monitor_client PRIVATE -fno-sanitize=all)
  target_link_options(monitor_client PRIVATE -fno-sanitize=all)
endif()
foreach(name studio_test inspector_test studio_starts_test)
  target_compile_definitions(${name} PRIVATE FORMS_MONITOR_CLIENT="$<TARGET_FILE:monitor_client>")
  add_dependencies(${name} monitor_client)
endforeach()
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
# A studio that a signal ends, for the editor test to see what it saved.
add_executable(studio_end_child ${CMAKE_CURRENT_LIST_DIR}/studio_end_child.cpp)
target_link_libraries(studio_end_child PRIVATE launcher_ui Qt6::Test)
add_dependencies(editor_test studio_end_child)
target_compile_definitions(editor_test PRIVATE FORMS_PROGRAMS_DIR="${CMAKE_SOURCE_DIR}/programs"
  FORMS_LAUNCHER_DIR="${CMAKE_SOURCE_DIR}/launcher"
  SAVE_CHILD="$<TARGET_FILE:editor_save_child>" END_CHILD="$<TARGET_FILE:studio_end_child>")

# A real program, Labelfit, watched by the real monitor in one process.
add_executable(monitor_programs_test ${CMAKE_CURRENT_LIST_DIR}/monitor_programs_test.cpp ${CMAKE_CURRENT_LIST_DIR}/test_main.cpp)
target_link_libraries(monitor_programs_test PRIVATE label_wrap_form forms_testing launcher_ui Qt6::Test GTest::gtest)
gtest_discover_tests(monitor_programs_test PROPERTIES ENVIRONMENT "${launcher_test_env}" DISCOVERY_TIMEOUT 30)
# Lumidrome inspected and held through the real monitor and inspector, in one process.
add_executable(inspect_lumidrome_test ${CMAKE_CURRENT_LIST_DIR}/inspect_lumidrome_test.cpp ${CMAKE_CURRENT_LIST_DIR}/test_main.cpp)
target_link_libraries(inspect_lumidrome_test PRIVATE screen_demo_form forms_testing launcher_ui Qt6::Test GTest::gtest)
gtest_discover_tests(inspect_lumidrome_test PROPERTIES ENVIRONMENT "${launcher_test_env}" DISCOVERY_TIMEOUT 30)
# Every program after a seeded storm: the inspector shows what the driver reads, for every control.
add_executable(inspect_storm_test ${CMAKE_CURRENT_LIST_DIR}/inspect_storm_test.cpp ${CMAKE_CURRENT_LIST_DIR}/test_main.cpp)
target_link_libraries(inspect_storm_test PRIVATE storm_harness forms_testing launcher_ui Qt6::Test GTest::gtest)
gtest_discover_tests(inspect_storm_test PROPERTIES ENVIRONMENT "${launcher_test_env}" DISCOVERY_TIMEOUT 30)
