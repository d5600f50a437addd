add_executable(lumidrome_bench ${CMAKE_CURRENT_LIST_DIR}/lumidrome_bench.cpp)
target_link_libraries(lumidrome_bench PRIVATE screen_demo_form forms_testing Qt6::Widgets)
