# The motions of car, Drivette and 气球 in one benchmark. Each program's form
# defines forms::CreateMainForm; here each one's objects are merged into one
# and that function renamed <program>::CreateMainForm, so all three link into
# one executable. Included from bench/CMakeLists.txt.
set(motion_bench_objects)
foreach(program car_drive short_track_car balloon)
  string(LENGTH ${program} length)
  set(merged ${CMAKE_CURRENT_BINARY_DIR}/${program}_merged.o)
  set(renamed ${CMAKE_CURRENT_BINARY_DIR}/${program}_bench.o)
  add_custom_command(OUTPUT ${renamed}
    COMMAND ${CMAKE_LINKER} -r -o ${merged} $<TARGET_OBJECTS:${program}_form>
    COMMAND ${CMAKE_OBJCOPY} --redefine-sym _ZN5forms14CreateMainFormEv=_ZN${length}${program}14CreateMainFormEv
            ${merged} ${renamed}
    DEPENDS ${program}_form $<TARGET_OBJECTS:${program}_form>
    COMMAND_EXPAND_LISTS
    VERBATIM)
  list(APPEND motion_bench_objects ${renamed})
endforeach()
add_executable(motion_bench motion_bench.cpp ${motion_bench_objects})
target_link_libraries(motion_bench PRIVATE forms_testing Qt6::Widgets)
