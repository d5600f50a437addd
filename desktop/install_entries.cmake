# Run at install time, when the prefix is known: writes the desktop entries
# with the installed executables' paths and installs them. Set by the caller:
# FORMS_ENTRIES_DIR (the templates), FORMS_ENTRY_IDS, FORMS_PROGRAMDIR, FORMS_DATADIR.

# An Exec path is quoted; inside the quotes these four take a backslash, and
# every backslash is doubled once more by the file's own escaping.
set(dir "${CMAKE_INSTALL_PREFIX}/${FORMS_PROGRAMDIR}")
string(REPLACE "\\" "\\\\\\\\" dir "${dir}")
foreach(c "\"" "`" "$")
  string(REPLACE "${c}" "\\\\${c}" dir "${dir}")
endforeach()
set(FORMS_EXEC_DIR "${dir}")

# One folder per destination, so that installs into two places at once do not mix.
string(MD5 destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(out "${FORMS_ENTRIES_DIR}/installed/${destination}")
foreach(id IN LISTS FORMS_ENTRY_IDS)
  configure_file("${FORMS_ENTRIES_DIR}/${id}.desktop.in" "${out}/${id}.desktop" @ONLY)
  file(INSTALL "${out}/${id}.desktop" DESTINATION "${CMAKE_INSTALL_PREFIX}/${FORMS_DATADIR}/applications")
endforeach()
