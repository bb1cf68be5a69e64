# Runs at install time, after the programs and data files are in place (see CMakeLists.txt beside it).

# A relative prefix counts from the folder the install runs in, as it did for the files installed before.
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(root "$ENV{DESTDIR}${prefix}")

# <prefix>/bin/<program> -> ../lib/lockette/<program>. A relative link keeps working when the prefix is staged
# under DESTDIR or moved as a whole.
file(MAKE_DIRECTORY "${root}/bin")
foreach(program IN LISTS LOCKETTE_PROGRAMS)
    file(RELATIVE_PATH target "${root}/bin" "${root}/${LOCKETTE_PROGRAM_DIR}/${program}")
    message(STATUS "Linking: ${root}/bin/${program} -> ${target}")
    file(CREATE_LINK "${target}" "${root}/bin/${program}" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${prefix}/bin/${program}")
endforeach()

# The menu entry starts the program by its full path: a freshly made ~/.local/bin is on PATH only from the next
# login on. The path is written as the desktop entry format wants it: an argument holding a blank or another
# reserved character is quoted, and then \ " ` $ are escaped; % is doubled; finally every \ of the value is doubled.
set(exec_path "${prefix}/bin/lockette")
if(exec_path MATCHES "[\n\r\t]")
    message(FATAL_ERROR "The install prefix holds a line break or tab, which a menu entry cannot name: ${exec_path}")
endif()
set(exec "${exec_path}")
if(NOT exec MATCHES "^[A-Za-z0-9_./+,:=@-]+$")
    string(REPLACE "\\" "\\\\" exec "${exec}")
    string(REPLACE "\"" "\\\"" exec "${exec}")
    string(REPLACE "`" "\\`" exec "${exec}")
    string(REPLACE "$" "\\$" exec "${exec}")
    set(exec "\"${exec}\"")
endif()
string(REPLACE "%" "%%" exec "${exec}")
string(REPLACE "\\" "\\\\" LOCKETTE_EXEC "${exec}")
string(REPLACE "\\" "\\\\" LOCKETTE_TRY_EXEC "${exec_path}")
set(desktop "${LOCKETTE_STAGING_DIR}/${LOCKETTE_APP_ID}.desktop")
configure_file("${LOCKETTE_DESKTOP_TEMPLATE}" "${desktop}" @ONLY)
file(INSTALL DESTINATION "${prefix}/share/applications" TYPE FILE FILES "${desktop}")

# What this install put into the prefix, relative to it, for scripts/uninstall.sh. CMake lists the files it
# installed by their paths without DESTDIR; the ones added here are listed the same way.
set(list_file "${LOCKETTE_PROGRAM_DIR}/installed-files.txt")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${prefix}/${list_file}")
set(installed "")
foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    get_filename_component(file "${file}" ABSOLUTE)
    file(RELATIVE_PATH relative "${prefix}" "${file}")
    if(NOT relative MATCHES "^\\.\\./" AND NOT IS_ABSOLUTE "${relative}")
        string(APPEND installed "${relative}\n")
    endif()
endforeach()
message(STATUS "Listing: ${root}/${list_file}")
file(WRITE "${root}/${list_file}" "${installed}")
