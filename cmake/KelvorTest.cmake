# kelvor_add_test(<name> SOURCES ... [LIBS ...] [RESOURCES] [X11] [TIMEOUT s])
#
# Each test executable gets a directory of its own: the configuration file lives beside
# the executable, so two tests sharing a directory would share (and fight over) one file.
# Tests run headless on the offscreen platform; X11 tests run under xvfb-run instead.
function(kelvor_add_test name)
    cmake_parse_arguments(T "RESOURCES;X11" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    set(srcs ${T_SOURCES})
    if(T_RESOURCES)
        list(APPEND srcs ${KELVOR_RESOURCES})
    endif()
    add_executable(${name} ${srcs})
    target_link_libraries(${name} PRIVATE Qt5::Test ${T_LIBS})
    set(dir ${CMAKE_BINARY_DIR}/testbin/${name})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${dir})
    if(T_X11)
        add_test(NAME ${name} COMMAND xvfb-run -a -s "-screen 0 1920x1080x24" $<TARGET_FILE:${name}>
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
