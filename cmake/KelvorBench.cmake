# kelvor_bench_smoke(<target> [NAME <name>] [X11 [SCREEN WxH] [WM] [ATSPI]] [PLATFORM offscreen|xcb]
#                    [EXPECT <regex>] [ARGS <arg>...])
#
# Registers a run of a benchmark at a tiny size for tools/bench-smoke.sh, which runs every
# registered benchmark and checks only that it ends well and prints its figures (no time
# limits: the figures of a tiny run mean nothing). ARGS make the run tiny; NAME tells several
# runs of one program apart (default: the target); X11 runs it under tools/x11-run.sh with
# the given options; PLATFORM sets QT_QPA_PLATFORM (offscreen, or xcb under X11); EXPECT is
# an extended regular expression the output must match besides having figures (a
# comparison that must not be skipped, say). Every executable under bench/ must be
# registered: the smoke run fails for one that is not.
function(kelvor_bench_smoke target)
    cmake_parse_arguments(B "X11;WM;ATSPI" "NAME;SCREEN;PLATFORM;EXPECT" "ARGS" ${ARGN})
    set(name ${target})
    if(B_NAME)
        set(name ${B_NAME})
    endif()
    set(x11 "-")
    set(platform offscreen)
    if(B_X11)
        set(x11 "--")
        if(B_SCREEN)
            set(x11 "--screen,${B_SCREEN},${x11}")
        endif()
        if(B_WM)
            set(x11 "--wm,${x11}")
        endif()
        if(B_ATSPI)
            set(x11 "--atspi,${x11}")
        endif()
        set(platform xcb)
    endif()
    if(B_PLATFORM)
        set(platform ${B_PLATFORM})
    endif()
    set(expect "-")
    if(B_EXPECT)
        set(expect "${B_EXPECT}")
    endif()
    string(JOIN " " args ${B_ARGS})
    set_property(GLOBAL APPEND PROPERTY KELVOR_BENCH_SMOKE
                 "run\t${name}\t$<TARGET_FILE:${target}>\t${x11}\t${platform}\t${expect}\t${args}")
    set_property(GLOBAL APPEND PROPERTY KELVOR_BENCH_SMOKE_TARGETS ${target})
endfunction()

# Collects the executable targets defined in `dir` and below into `out`.
function(kelvor_bench_executables dir out)
    set(found)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
        get_target_property(type ${t} TYPE)
        if(type STREQUAL "EXECUTABLE")
            list(APPEND found ${t})
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub ${subdirs})
        kelvor_bench_executables(${sub} more)
        list(APPEND found ${more})
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# Writes <build>/bench-smoke.list for tools/bench-smoke.sh: one line per registered run, and
# one per benchmark executable under `dir` that no run covers. Called once the whole bench/
# tree has been read (cmake_language(DEFER) in bench/CMakeLists.txt), so benchmarks added in
# any subdirectory are seen.
function(kelvor_write_bench_smoke_list dir)
    get_property(lines GLOBAL PROPERTY KELVOR_BENCH_SMOKE)
    get_property(registered GLOBAL PROPERTY KELVOR_BENCH_SMOKE_TARGETS)
    kelvor_bench_executables(${dir} all)
    foreach(t ${all})
        if(NOT t IN_LIST registered)
            message(WARNING "benchmark ${t} has no tiny run for tools/bench-smoke.sh: add kelvor_bench_smoke(${t} ...)")
            list(APPEND lines "unregistered\t${t}")
        endif()
    endforeach()
    string(JOIN "\n" content ${lines})
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/bench-smoke.list CONTENT "${content}\n")
endfunction()
