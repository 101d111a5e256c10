# Helpers shared by the subsystem folders.

# Warnings for our own code (JUCE's sources are compiled in rxb2_juce without them).
add_library(rxb2_warnings INTERFACE)
target_compile_options(rxb2_warnings INTERFACE
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-align
    -Wno-unused-parameter -Wno-missing-field-initializers)

# rxb2_add_subsystem(<target> DEPENDS <libs...>)
# One static library per subsystem folder: every .cpp below the folder, the repository root as
# the include root (#include "dsp/effect/TEffect.h"). A folder without sources yet gives an INTERFACE
# library so the layering stays in place.
function(rxb2_add_subsystem target)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    if(sources)
        add_library(${target} STATIC ${sources})
        target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}" "${RXB2_GENERATED_INCLUDE_DIR}")
        target_link_libraries(${target} PUBLIC ${ARG_DEPENDS} PRIVATE rxb2_warnings)
    else()
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE "${CMAKE_SOURCE_DIR}" "${RXB2_GENERATED_INCLUDE_DIR}")
        target_link_libraries(${target} INTERFACE ${ARG_DEPENDS})
    endif()
endfunction()

# The measured run times of the slow tests (tests/test-costs.txt), read by ctest after each
# binary's tests are discovered: with --parallel, ctest starts the most costly tests first, so
# the slowest ones do not start last and leave the other cores idle at the end.
if(RXB2_TSAN)
    set(RXB2_TEST_COST_COLUMN 3)
elseif(RXB2_ASAN)
    set(RXB2_TEST_COST_COLUMN 2)
else()
    set(RXB2_TEST_COST_COLUMN 1)
endif()
set(RXB2_TEST_COSTS_FILE "${CMAKE_SOURCE_DIR}/tests/test-costs.txt")
configure_file("${CMAKE_CURRENT_LIST_DIR}/Rxb2TestCosts.cmake.in" "${CMAKE_BINARY_DIR}/Rxb2TestCosts.cmake" @ONLY)

# rxb2_add_test(<name> LIBS <libs...> [GUI] [SERIAL <gtest filter>])
# One GoogleTest binary per folder (every .cpp in it), each test registered with ctest.
# GUI marks binaries that need a display (ctest label "gui"; .ci/run runs them under xvfb-run).
# Every test also carries the binary's name as a label (a label of its folder), so a run can pick
# binaries: ctest -L rxb2_framework_tests.
# (gtest_discover_tests writes PROPERTIES out as one flat name/value list, so each value here is a
# single item: a second label or environment entry would be read as a property name.)
function(rxb2_add_test name)
    cmake_parse_arguments(ARG "GUI" "SERIAL" "LIBS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} rxb2_test_support rxb2_warnings)
    set(label unit)
    if(ARG_GUI)
        set(label gui)
    endif()
    set_property(DIRECTORY APPEND PROPERTY LABELS ${name})
    # SERIAL names (a gtest filter) the tests that drive the display's one real pointer or need its
    # keyboard focus: ctest runs them alone, so no other test's window or pointer moves under them.
    set(filter "*")
    if(ARG_SERIAL)
        set(filter "-${ARG_SERIAL}")
        gtest_discover_tests(${name}
            DISCOVERY_MODE PRE_TEST
            DISCOVERY_TIMEOUT 60
            TEST_FILTER "${ARG_SERIAL}"
            TEST_LIST ${name}_serial_tests
            PROPERTIES LABELS ${label} TIMEOUT 600 RUN_SERIAL TRUE ENVIRONMENT "RXB2_BUILD_DIR=${CMAKE_BINARY_DIR}")
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        TEST_FILTER "${filter}"
        PROPERTIES LABELS ${label} TIMEOUT 600 ENVIRONMENT "RXB2_BUILD_DIR=${CMAKE_BINARY_DIR}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${CMAKE_BINARY_DIR}/Rxb2TestCosts.cmake")
endfunction()
