# The installed tree, the Debian package and the gallery, checked from the
# outside with the real tools. Shell tests, not e2e: they need no display.
get_property(forms_programs GLOBAL PROPERTY FORMS_PROGRAMS)
list(LENGTH forms_programs forms_program_count)
get_property(forms_examples GLOBAL PROPERTY FORMS_EXAMPLES)
list(LENGTH forms_examples forms_example_count)

# Each program's window as the gallery must draw it: <folder>=<width>,<height>,<menu>=<executable>,
# the size in pixels of the client area the form table gives.
set(gallery_cases "")
foreach(program IN LISTS forms_programs)
  get_target_property(size ${program} FORMS_CLIENT_SIZE)
  get_target_property(menu ${program} FORMS_HAS_MENU)
  list(GET size 0 width)
  list(GET size 1 height)
  math(EXPR width "(2 * ${width} + 15) / 30")
  math(EXPR height "(2 * ${height} + 15) / 30")
  list(APPEND gallery_cases "${program}=${width},${height},${menu}=$<TARGET_FILE:${program}>")
endforeach()
add_test(NAME desktop.gallery
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/desktop/gallery_test.sh ${CMAKE_SOURCE_DIR}/tools/gallery.sh ${gallery_cases})

add_test(NAME desktop.install
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/desktop/install_test.sh ${CMAKE_BINARY_DIR} ${forms_program_count} ${forms_example_count})
add_test(NAME desktop.package
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/desktop/package_test.sh ${CMAKE_BINARY_DIR} ${forms_program_count} ${forms_example_count})
set_tests_properties(desktop.gallery desktop.install desktop.package PROPERTIES
  LABELS desktop TIMEOUT 300 ENVIRONMENT "${FORMS_TEST_ENV}")
# Installs write the build's install manifest: one at a time.
set_tests_properties(desktop.install desktop.package PROPERTIES RESOURCE_LOCK forms_install)

# A copy of the sources with one program broken builds the rest: slow (it
# builds the runtime, the studio and three programs), so it has a label of
# its own, rebuild, besides desktop.
add_test(NAME desktop.broken_program
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/desktop/broken_program_test.sh ${CMAKE_SOURCE_DIR})
set_tests_properties(desktop.broken_program PROPERTIES
  LABELS "desktop;rebuild" TIMEOUT 600 ENVIRONMENT "${FORMS_TEST_ENV};CMAKE_BUILD_PARALLEL_LEVEL=6")

# What ./launch builds, read from the build's plan: Ninja's only.
if(CMAKE_GENERATOR STREQUAL "Ninja")
  get_property(forms_examples GLOBAL PROPERTY FORMS_EXAMPLES)
  set(launch_files $<TARGET_FILE:forms-studio>)
  foreach(program IN LISTS forms_programs forms_examples)
    list(APPEND launch_files $<TARGET_FILE:${program}>)
  endforeach()
  if(TARGET forms_toolchain)
    list(APPEND launch_files $<TARGET_FILE:forms_shared> $<TARGET_FILE:forms_main>
         ${CMAKE_BINARY_DIR}/toolchain/pch/forms/forms.h.gch)
  endif()
  add_test(NAME desktop.launch_target
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/desktop/launch_target_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR} ${launch_files})
  set_tests_properties(desktop.launch_target PROPERTIES LABELS desktop TIMEOUT 60)
endif()
