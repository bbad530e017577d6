# kelvor_add_test(<name> SOURCES ... [LIBS ...] [RESOURCES] [X11 [SCREEN WxH] [WM] [ATSPI]] [TIMEOUT s]
#                 [PARTS "<function>..." ...])
#
# Each test executable gets a directory of its own: the configuration file lives beside
# the executable, so two tests sharing a directory would share (and fight over) one file.
# Tests run headless on the offscreen platform. X11 tests run on an X server of their own
# (tools/x11-run.sh: Xvfb chooses a free display, so parallel tests never share one), with
# the given screen size (default 1920x1080) and, with WM, the openbox window manager; with
# ATSPI also with an accessibility bus and registry of their own, as a screen reader has them.
# Every test process works in a temporary directory of its own (kelvor_test_scratch), so a
# test binary started by hand from a player's directory never writes into it.
#
# PARTS runs a long executable as several ctest entries that ctest can run side by side:
# <name>-1, <name>-2, ... each run the test functions of one group (a space-separated list),
# and <name>-rest runs every function no group names (tools/test-rest.sh), so a function
# added later is never left out. Each entry runs its own link to the executable in a
# directory of its own (testbin/<name>-1, ...), with a configuration file of its own.
function(kelvor_add_test name)
    cmake_parse_arguments(T "RESOURCES;X11;WM;ATSPI" "TIMEOUT;SCREEN" "SOURCES;LIBS;PARTS" ${ARGN})
    set(srcs ${T_SOURCES})
    if(T_RESOURCES)
        list(APPEND srcs ${KELVOR_RESOURCES})
    endif()
    add_executable(${name} ${srcs})
    target_link_libraries(${name} PRIVATE Qt5::Test kelvor_test_scratch ${T_LIBS})
    set(dir ${CMAKE_BINARY_DIR}/testbin/${name})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${dir})

    set(wrap)
    set(platform offscreen)
    if(T_X11)
        set(wrap ${PROJECT_SOURCE_DIR}/tools/x11-run.sh)
        if(T_SCREEN)
            list(APPEND wrap --screen ${T_SCREEN})
        endif()
        if(T_WM)
            list(APPEND wrap --wm)
        endif()
        if(T_ATSPI)
            list(APPEND wrap --atspi)
        endif()
        list(APPEND wrap --)
        set(platform xcb)
    endif()
    set(timeout 300)
    if(T_TIMEOUT)
        set(timeout ${T_TIMEOUT})
    endif()

    if(NOT T_PARTS)
        add_test(NAME ${name} COMMAND ${wrap} $<TARGET_FILE:${name}> WORKING_DIRECTORY ${dir})
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=${platform}" TIMEOUT ${timeout})
        return()
    endif()

    set(grouped)
    set(entries)
    set(n 0)
    foreach(group ${T_PARTS})
        math(EXPR n "${n} + 1")
        separate_arguments(functions UNIX_COMMAND "${group}")
        list(APPEND grouped ${functions})
        list(APPEND entries "${n}=${group}")
    endforeach()
    list(APPEND entries "rest=")
    foreach(entry ${entries})
        string(REGEX REPLACE "=.*" "" suffix "${entry}")
        string(REGEX REPLACE "^[^=]*=" "" group "${entry}")
        separate_arguments(fields UNIX_COMMAND "${group}")
        set(part ${name}-${suffix})
        set(partdir ${CMAKE_BINARY_DIR}/testbin/${part})
        set(exe ${partdir}/${name})
        # A hard link costs no space; where the file system has none, a copy will do.
        add_custom_command(TARGET ${name} POST_BUILD
                           COMMAND ${CMAKE_COMMAND} -E make_directory ${partdir}
                           COMMAND sh -c "ln -f \"$1\" \"$2\" 2>/dev/null || cp -f \"$1\" \"$2\"" link
                                   $<TARGET_FILE:${name}> ${exe}
                           VERBATIM)
        if(suffix STREQUAL "rest")
            add_test(NAME ${part} COMMAND ${wrap} ${PROJECT_SOURCE_DIR}/tools/test-rest.sh ${exe} ${grouped}
                     WORKING_DIRECTORY ${partdir})
        else()
            add_test(NAME ${part} COMMAND ${wrap} ${exe} ${fields} WORKING_DIRECTORY ${partdir})
        endif()
        set_tests_properties(${part} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=${platform}" TIMEOUT ${timeout})
    endforeach()
endfunction()
