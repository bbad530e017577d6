# kelvor_add_test(<name> SOURCES ... [LIBS ...] [RESOURCES] [X11 [SCREEN WxH] [WM] [ATSPI]] [TIMEOUT s])
#
# Each test executable gets a directory of its own: the configuration file lives beside
# the executable, so two tests sharing a directory would share (and fight over) one file.
# Tests run headless on the offscreen platform. X11 tests run on an X server of their own
# (tools/x11-run.sh: Xvfb chooses a free display, so parallel tests never share one), with
# the given screen size (default 1920x1080) and, with WM, the openbox window manager; with
# ATSPI also with an accessibility bus and registry of their own, as a screen reader has them.
# Every test process works in a temporary directory of its own (kelvor_test_scratch), so a
# test binary started by hand from a player's directory never writes into it.
function(kelvor_add_test name)
    cmake_parse_arguments(T "RESOURCES;X11;WM;ATSPI" "TIMEOUT;SCREEN" "SOURCES;LIBS" ${ARGN})
    set(srcs ${T_SOURCES})
    if(T_RESOURCES)
        list(APPEND srcs ${KELVOR_RESOURCES})
    endif()
    add_executable(${name} ${srcs})
    target_link_libraries(${name} PRIVATE Qt5::Test kelvor_test_scratch ${T_LIBS})
    set(dir ${CMAKE_BINARY_DIR}/testbin/${name})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${dir})
    if(T_X11)
        set(xargs)
        if(T_SCREEN)
            list(APPEND xargs --screen ${T_SCREEN})
        endif()
        if(T_WM)
            list(APPEND xargs --wm)
        endif()
        if(T_ATSPI)
            list(APPEND xargs --atspi)
        endif()
        add_test(NAME ${name}
                 COMMAND ${PROJECT_SOURCE_DIR}/tools/x11-run.sh ${xargs} -- $<TARGET_FILE:${name}>
                 WORKING_DIRECTORY ${dir})
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb")
    else()
        add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${dir})
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    endif()
    if(T_TIMEOUT)
        set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
    else()
        set_tests_properties(${name} PROPERTIES TIMEOUT 300)
    endif()
endfunction()
