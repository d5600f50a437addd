# The motions of car, Drivette and 气球 in one benchmark: each program's source
# is compiled again here with a namespace of its own for its CreateMainForm.
# car and Drivette both call their picture car.gif; one executable can hold
# only one, so Drivette drives car's larger picture, clipped by its smaller box.
set(motion_programs car_drive short_track_car balloon)
set(motion_sources)
foreach(program ${motion_programs})
  set(source ${CMAKE_SOURCE_DIR}/programs/${program}/${program}.cpp)
  set_source_files_properties(${source} PROPERTIES COMPILE_DEFINITIONS FORMS_FORM_NAMESPACE=${program})
  list(APPEND motion_sources ${source})
endforeach()
add_executable(motion_bench motion_bench.cpp ${motion_sources})
# Drivette's delay loop runs in the program's code, the bare side's copy of it
# in the bench's: each loop starts a cache line of its own, so that the two
# do not differ by where the linker happened to put them.
target_compile_options(motion_bench PRIVATE $<$<CXX_COMPILER_ID:GNU,Clang>:-falign-loops=64>)
target_link_libraries(motion_bench PRIVATE forms_testing forms Qt6::Widgets)
qt_add_resources(motion_bench motion_bench_pictures PREFIX /pictures
  BASE ${CMAKE_SOURCE_DIR}/programs/car_drive FILES ${CMAKE_SOURCE_DIR}/programs/car_drive/car.gif)
qt_add_resources(motion_bench motion_bench_balloon PREFIX /pictures
  BASE ${CMAKE_SOURCE_DIR}/programs/balloon FILES ${CMAKE_SOURCE_DIR}/programs/balloon/balloon.gif)
