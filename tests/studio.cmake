# The studio's builder of learners' programs: its diagnostics, its cache and
# real builds with the toolchain the build wrote beside the launcher.
if(TARGET forms_toolchain)
  add_executable(program_build_test ${CMAKE_CURRENT_LIST_DIR}/program_build_test.cpp ${CMAKE_CURRENT_LIST_DIR}/test_main.cpp)
  target_link_libraries(program_build_test PRIVATE launcher_ui Qt6::Test GTest::gtest)
  add_dependencies(program_build_test forms_toolchain)
  target_compile_definitions(program_build_test PRIVATE
    FORMS_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    FORMS_TOOLCHAIN_FILE="${FORMS_BIN_DIR}/forms-toolchain.conf")
  gtest_discover_tests(program_build_test PROPERTIES ENVIRONMENT "${FORMS_TEST_ENV}" DISCOVERY_TIMEOUT 30)

  # The studio's F5 and Shift+F5 on the build's programs, with the real compiler.
  add_executable(studio_run_test ${CMAKE_CURRENT_LIST_DIR}/studio_run_test.cpp ${CMAKE_CURRENT_LIST_DIR}/test_main.cpp)
  target_link_libraries(studio_run_test PRIVATE launcher_ui Qt6::Test GTest::gtest)
  add_dependencies(studio_run_test forms_toolchain welcome screen_demo)
  target_compile_definitions(studio_run_test PRIVATE FORMS_BIN_DIR="${FORMS_BIN_DIR}")
  gtest_discover_tests(studio_run_test PROPERTIES ENVIRONMENT "${FORMS_TEST_ENV}" DISCOVERY_TIMEOUT 30)

  # The studio on a disk that refuses writes: sources, copies, the cache, F5.
  add_executable(studio_save_test ${CMAKE_CURRENT_LIST_DIR}/studio_save_test.cpp ${CMAKE_CURRENT_LIST_DIR}/test_main.cpp)
  target_link_libraries(studio_save_test PRIVATE launcher_ui Qt6::Test GTest::gtest)
  add_dependencies(studio_save_test forms_toolchain welcome butterfly)
  target_compile_definitions(studio_save_test PRIVATE FORMS_BIN_DIR="${FORMS_BIN_DIR}")
  gtest_discover_tests(studio_save_test PROPERTIES ENVIRONMENT "${FORMS_TEST_ENV}" DISCOVERY_TIMEOUT 30)

  # The installed toolchain builds and runs a new program.
  add_test(NAME studio.install
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/studio/install_test.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(studio.install PROPERTIES LABELS desktop TIMEOUT 300 ENVIRONMENT "${FORMS_TEST_ENV}"
    RESOURCE_LOCK forms_install)
endif()

# Pictures that are not compiled in, from the folder FORMS_PICTURES names.
add_executable(picture_folder_test ${CMAKE_CURRENT_LIST_DIR}/picture_folder_test.cpp ${CMAKE_CURRENT_LIST_DIR}/test_main.cpp)
target_include_directories(picture_folder_test PRIVATE ${CMAKE_SOURCE_DIR}/runtime/src)
target_link_libraries(picture_folder_test PRIVATE forms_testing GTest::gtest)
target_compile_definitions(picture_folder_test PRIVATE FORMS_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
qt_add_resources(picture_folder_test picture_folder_compiled PREFIX /pictures BASE ${CMAKE_SOURCE_DIR}/programs/balloon
  FILES ${CMAKE_SOURCE_DIR}/programs/balloon/balloon.gif)
gtest_discover_tests(picture_folder_test PROPERTIES ENVIRONMENT "${FORMS_TEST_ENV}" DISCOVERY_TIMEOUT 30)
