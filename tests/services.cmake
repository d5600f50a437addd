# Tests of the toolkit-free services (numbers, texts, colours, random, clock).
# Included from tests/CMakeLists.txt.
add_executable(services_test ${CMAKE_CURRENT_LIST_DIR}/services_test.cpp)
target_link_libraries(services_test PRIVATE forms_services GTest::gtest_main)
gtest_discover_tests(services_test)

# The number services against their definitions, on random and edge values.
add_executable(services_definition_test ${CMAKE_CURRENT_LIST_DIR}/services_definition_test.cpp)
target_link_libraries(services_definition_test PRIVATE forms_services GTest::gtest_main)
gtest_discover_tests(services_definition_test)
