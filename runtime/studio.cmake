# The runtime as the studio's builder uses it: a learner's program is one
# compiler call against the public headers, a precompiled forms/forms.h,
# libforms_main.a (the entry) and libforms.so (everything else, the toolkit
# linked privately). The programs under programs/ keep linking the static
# library; nothing here changes them.
#
# The build writes bin/forms-toolchain.conf beside the studio, naming the
# compiler, the folders and the flags; an install writes the same file with
# paths relative to it into share/forms-studio/, which the studio finds
# by its path relative to the studio's own folder.

include(GNUInstallDirs)

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(STATUS "The studio's builder needs GCC (its JSON diagnostics): no toolchain for learners' programs")
  return()
endif()

set(FORMS_TOOLCHAIN_DIR ${CMAKE_BINARY_DIR}/toolchain)
# Where the studio is installed, and the toolchain file.
# All of it is the studio's own, in the programs' folder beside the studio:
# nothing else on the system builds against it.
set(FORMS_STUDIO_INSTALL_DIR lib/forms-programs CACHE STRING
  "Folder under the prefix that the studio is installed in")
set(FORMS_STUDIO_TOOLCHAIN_INSTALL_DIR ${FORMS_STUDIO_INSTALL_DIR}/toolchain)
set(FORMS_STUDIO_PCH_INSTALL_DIR ${FORMS_STUDIO_TOOLCHAIN_INSTALL_DIR}/pch)
set(FORMS_STUDIO_DEBUG_PCH_INSTALL_DIR ${FORMS_STUDIO_TOOLCHAIN_INSTALL_DIR}/pch-debug)
set(FORMS_STUDIO_INCLUDE_INSTALL_DIR ${FORMS_STUDIO_TOOLCHAIN_INSTALL_DIR}/include)
set(FORMS_STUDIO_LIB_INSTALL_DIR ${FORMS_STUDIO_TOOLCHAIN_INSTALL_DIR}/lib)
set(FORMS_STUDIO_CONF_INSTALL_DIR ${FORMS_STUDIO_TOOLCHAIN_INSTALL_DIR})
file(RELATIVE_PATH conf_from_launcher /prefix/${FORMS_STUDIO_INSTALL_DIR} /prefix/${FORMS_STUDIO_CONF_INSTALL_DIR})
# What the studio compiles in (studio/CMakeLists.txt).
set(FORMS_STUDIO_INSTALLED_CONF ${conf_from_launcher}/forms-toolchain.conf CACHE INTERNAL "")

# The flags of every learner's build, and of the precompiled header, which
# GCC only uses when they are the same. -O1: a tenth slower to build than
# -O0 here, and the programs' counting loops run at a sensible speed.
# -g1: line tables only, so that 停止 on a handler that does not return can
# say its line; no slower to build here.
set(FORMS_STUDIO_FLAGS -std=c++20 -O1 -g1 -pipe -Wall -Wextra)
set(FORMS_STUDIO_LINK_FLAGS "")
# mold links a learner's program in a tenth of the time of the default
# linker, gold in a sixth; the studio falls back itself should the one named
# here be gone (studio/build/program_build.cpp).
find_program(FORMS_MOLD_LINKER ld.mold)
find_program(FORMS_GOLD_LINKER ld.gold)
if(FORMS_MOLD_LINKER)
  list(APPEND FORMS_STUDIO_LINK_FLAGS -fuse-ld=mold)
elseif(FORMS_GOLD_LINKER)
  list(APPEND FORMS_STUDIO_LINK_FLAGS -fuse-ld=gold)
endif()
if(FORMS_SANITIZE)
  # A program linking the sanitized library needs the sanitizers' own start-up.
  list(APPEND FORMS_STUDIO_FLAGS -fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer)
  list(APPEND FORMS_STUDIO_LINK_FLAGS -fsanitize=address,undefined,float-cast-overflow)
endif()

# The debugger's build: no optimisation and full debug information, so that
# every line and variable is where the source says. GCC takes a precompiled
# header only when these flags are its own, so it has one of its own.
set(FORMS_STUDIO_DEBUG_FLAGS -std=c++20 -O0 -g -pipe -Wall -Wextra)
if(FORMS_SANITIZE)
  list(APPEND FORMS_STUDIO_DEBUG_FLAGS -fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer)
endif()

add_library(forms_shared SHARED $<TARGET_OBJECTS:forms_objects>)
target_include_directories(forms_shared PUBLIC include)
target_link_libraries(forms_shared PRIVATE Qt6::Widgets forms_channel)
set_target_properties(forms_shared PROPERTIES
  OUTPUT_NAME forms
  LIBRARY_OUTPUT_DIRECTORY ${FORMS_TOOLCHAIN_DIR}/lib
  INSTALL_RPATH "")

# The entry: main() calls the CreateMainForm that FORMS_MAIN_FORM defines.
add_library(forms_main STATIC src/main.cpp)
target_include_directories(forms_main PRIVATE include src)
set_target_properties(forms_main PROPERTIES ARCHIVE_OUTPUT_DIRECTORY ${FORMS_TOOLCHAIN_DIR}/lib)

# forms/forms.h precompiled with exactly the learners' flags. GCC takes
# <dir>/forms/forms.h.gch for forms/forms.h when <dir> is searched first.
# It is compiled from a header that includes the real one, so that the real
# one's #pragma once is not in the main file. The builder passes
# -include forms/forms.h, so the header counts even after a standard header;
# the source's own #include then finds the forwarding forms/forms.h beside
# the .gch, which reaches the real one, already read.
set(pch ${FORMS_TOOLCHAIN_DIR}/pch/forms/forms.h.gch)
set(pch_source ${FORMS_TOOLCHAIN_DIR}/pch_source.h)
set(pch_forward ${FORMS_TOOLCHAIN_DIR}/pch/forms/forms.h)
file(CONFIGURE OUTPUT ${pch_source} CONTENT "#include <forms/forms.h>\n")
file(CONFIGURE OUTPUT ${pch_forward} CONTENT
  "// Reached after the precompiled forms/forms.h: the real header, already read.\n#include_next <forms/forms.h>\n")
add_custom_command(OUTPUT ${pch}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${FORMS_TOOLCHAIN_DIR}/pch/forms
  COMMAND ${CMAKE_CXX_COMPILER} ${FORMS_STUDIO_FLAGS} -I${CMAKE_CURRENT_SOURCE_DIR}/include
          -x c++-header ${pch_source} -o ${pch} -MD -MF ${pch}.d -MT ${pch}
  DEPFILE ${pch}.d
  COMMENT "Precompiling forms/forms.h for learners' programs"
  VERBATIM)
# The same, with the debugger's flags, in a folder of its own.
set(debug_pch ${FORMS_TOOLCHAIN_DIR}/pch-debug/forms/forms.h.gch)
set(debug_pch_forward ${FORMS_TOOLCHAIN_DIR}/pch-debug/forms/forms.h)
file(CONFIGURE OUTPUT ${debug_pch_forward} CONTENT
  "// Reached after the precompiled forms/forms.h: the real header, already read.\n#include_next <forms/forms.h>\n")
add_custom_command(OUTPUT ${debug_pch}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${FORMS_TOOLCHAIN_DIR}/pch-debug/forms
  COMMAND ${CMAKE_CXX_COMPILER} ${FORMS_STUDIO_DEBUG_FLAGS} -I${CMAKE_CURRENT_SOURCE_DIR}/include
          -x c++-header ${pch_source} -o ${debug_pch} -MD -MF ${debug_pch}.d -MT ${debug_pch}
  DEPFILE ${debug_pch}.d
  COMMENT "Precompiling forms/forms.h for learners' programs under the debugger"
  VERBATIM)

# key=value lines; flags are separated by spaces (none holds a path).
list(JOIN FORMS_STUDIO_FLAGS " " flags_line)
list(JOIN FORMS_STUDIO_LINK_FLAGS " " link_flags_line)
list(JOIN FORMS_STUDIO_DEBUG_FLAGS " " debug_flags_line)
function(forms_toolchain_file out include pch lib debug_pch)
  file(GENERATE OUTPUT ${out} CONTENT
"# The toolchain the studio builds learners' programs with. Relative paths are
# relative to this file's folder.
compiler=${CMAKE_CXX_COMPILER}
include=${include}
pch=${pch}
lib=${lib}
flags=${flags_line}
link_flags=${link_flags_line}
debug_flags=${debug_flags_line}
debug_pch=${debug_pch}
")
endfunction()
forms_toolchain_file(${FORMS_BIN_DIR}/forms-toolchain.conf
  ${CMAKE_CURRENT_SOURCE_DIR}/include ${FORMS_TOOLCHAIN_DIR}/pch ${FORMS_TOOLCHAIN_DIR}/lib ${FORMS_TOOLCHAIN_DIR}/pch-debug)
# Installed: relative to the file's folder, so the tree can move as a whole.
file(RELATIVE_PATH rel_include /prefix/${FORMS_STUDIO_CONF_INSTALL_DIR} /prefix/${FORMS_STUDIO_INCLUDE_INSTALL_DIR})
file(RELATIVE_PATH rel_pch /prefix/${FORMS_STUDIO_CONF_INSTALL_DIR} /prefix/${FORMS_STUDIO_PCH_INSTALL_DIR})
file(RELATIVE_PATH rel_lib /prefix/${FORMS_STUDIO_CONF_INSTALL_DIR} /prefix/${FORMS_STUDIO_LIB_INSTALL_DIR})
file(RELATIVE_PATH rel_debug_pch /prefix/${FORMS_STUDIO_CONF_INSTALL_DIR} /prefix/${FORMS_STUDIO_DEBUG_PCH_INSTALL_DIR})
forms_toolchain_file(${FORMS_TOOLCHAIN_DIR}/forms-toolchain.installed.conf ${rel_include} ${rel_pch} ${rel_lib} ${rel_debug_pch})

add_custom_target(forms_toolchain ALL DEPENDS ${pch} ${debug_pch} forms_shared forms_main)

install(DIRECTORY include/forms DESTINATION ${FORMS_STUDIO_INCLUDE_INSTALL_DIR} FILES_MATCHING PATTERN "*.h"
  PATTERN testing.h EXCLUDE)
install(TARGETS forms_shared LIBRARY DESTINATION ${FORMS_STUDIO_LIB_INSTALL_DIR})
install(TARGETS forms_main ARCHIVE DESTINATION ${FORMS_STUDIO_LIB_INSTALL_DIR})
install(FILES ${pch} ${pch_forward} DESTINATION ${FORMS_STUDIO_PCH_INSTALL_DIR}/forms)
install(FILES ${debug_pch} ${debug_pch_forward} DESTINATION ${FORMS_STUDIO_DEBUG_PCH_INSTALL_DIR}/forms)
install(FILES ${FORMS_TOOLCHAIN_DIR}/forms-toolchain.installed.conf
  DESTINATION ${FORMS_STUDIO_CONF_INSTALL_DIR} RENAME forms-toolchain.conf)
