# Runs at install time, when the prefix is known: writes the desktop entry with the absolute
# path of the installed program. Expects KELVOR_DESKTOP_TEMPLATE and KELVOR_DESKTOP_OUT.

get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)

# Exec= takes an argument list: a path with blanks or shell characters is quoted, and inside
# quotes ", `, $ and \ are escaped; a literal % is written %%.
set(exec "${prefix}/bin/kelvor")
string(REPLACE "%" "%%" exec "${exec}")
if(exec MATCHES "[] \t\n\"'\\\\><~|&;$*?#()`[]")
    string(REPLACE "\\" "\\\\" exec "${exec}")
    string(REPLACE "\"" "\\\"" exec "${exec}")
    string(REPLACE "`" "\\`" exec "${exec}")
    string(REPLACE "$" "\\$" exec "${exec}")
    set(exec "\"${exec}\"")
endif()
# Both values are desktop-entry strings, where a backslash is itself escaped.
string(REPLACE "\\" "\\\\" exec "${exec}")
# The session logs are written below the working directory: keep them beside bin/, in the
# prefix that the player owns anyway (the configuration file lives in bin/).
set(path "${prefix}")
string(REPLACE "\\" "\\\\" path "${path}")

set(KELVOR_DESKTOP_EXEC "${exec}")
set(KELVOR_DESKTOP_PATH "${path}")
configure_file("${KELVOR_DESKTOP_TEMPLATE}" "${KELVOR_DESKTOP_OUT}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE FILES "${KELVOR_DESKTOP_OUT}")
