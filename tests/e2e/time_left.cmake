# Clockrest's own window with the expected lines printed on it: the picture a
# click must leave, drawn by the same runtime on the same display.
add_executable(e2e_clockrest_expected clockrest_expected.cpp)
target_include_directories(e2e_clockrest_expected PRIVATE ${CMAKE_SOURCE_DIR}/runtime/src)
target_link_libraries(e2e_clockrest_expected PRIVATE time_left_form forms)
set_target_properties(e2e_clockrest_expected PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

forms_e2e_test(clockrest clockrest.sh $<TARGET_FILE:time_left> $<TARGET_FILE:e2e_clockrest_expected>)
