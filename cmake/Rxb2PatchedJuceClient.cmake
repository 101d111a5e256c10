# The VST 3 and VST 2 client wrappers compiled from a patched copy of JUCE's.
#
# JUCE's wrappers use host input they do not check (VST 3: the private-data trailer of a state
# chunk, bus arrangement counts, parameter values, the process setup; VST 2: the block size and
# sample rate, the sample count and channel pointers of a process call). Debian's JUCE cannot be
# edited, so at configure time the plug-in client module is copied into the build folder, the
# patches in plugin/patches/ are applied to the copy, and each format target compiles the copy's
# wrapper unit in place of JUCE's (the same one unit each, so JUCE is not compiled once more).
# A patch that does not apply to the JUCE found stops the configure: an upgrade cannot silently
# drop a guard.

find_program(RXB2_PATCH_EXECUTABLE patch)

if(NOT RXB2_PATCH_EXECUTABLE)
    message(FATAL_ERROR "The plug-in wrappers are built from a patched copy of JUCE's, and 'patch' was not found "
                        "(Debian package: patch).")
endif()

# rxb2_patch_juce_plugin_client(PATCHES <patch files...>)
# Copies juce_audio_plugin_client into <build>/juce-patched, applies the patches (-p1 from the
# modules folder) and points the VST 3 and VST 2 format targets at the copy's units.
function(rxb2_patch_juce_plugin_client)
    cmake_parse_arguments(ARG "" "" "PATCHES" ${ARGN})

    get_target_property(modules_dir juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    set(module "juce_audio_plugin_client")
    set(original "${modules_dir}/${module}")
    set(work "${CMAKE_BINARY_DIR}/juce-patched/work")
    set(patched "${CMAKE_BINARY_DIR}/juce-patched/modules")

    if(NOT EXISTS "${original}/${module}_VST3.cpp")
        message(FATAL_ERROR "JUCE's VST 3 client wrapper was not found in ${original}")
    endif()

    # Every configure starts from JUCE's own files.
    file(REMOVE_RECURSE "${work}")
    file(MAKE_DIRECTORY "${work}")
    file(COPY "${original}" DESTINATION "${work}")

    foreach(patch_file IN LISTS ARG_PATCHES)
        execute_process(
            COMMAND "${RXB2_PATCH_EXECUTABLE}" -p1 --forward --batch --fuzz=0 --silent --no-backup-if-mismatch -d "${work}" -i "${patch_file}"
            RESULT_VARIABLE result
            OUTPUT_VARIABLE output
            ERROR_VARIABLE output)

        if(NOT result EQUAL 0)
            message(FATAL_ERROR "${patch_file} does not apply to JUCE ${JUCE_VERSION} in ${original}:\n${output}\n"
                                "The plug-in's guards against damaged host input live in this patch: bring it up "
                                "to date with this JUCE before building.")
        endif()

        set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_file}")
    endforeach()

    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 "${original}/VST3/juce_VST3_Wrapper.cpp" "${original}/VST/juce_VST_Wrapper.cpp")

    # The files a patch changed are copied (only when their bytes changed, so that a configure
    # alone rebuilds nothing); every other file is a link to JUCE's own. The wrapper's relative
    # includes then reach the very files the module header includes, which their #pragma once
    # needs.
    file(GLOB_RECURSE module_files RELATIVE "${original}" "${original}/*")

    foreach(relative IN LISTS module_files)
        set(source "${work}/${module}/${relative}")
        set(destination "${patched}/${module}/${relative}")
        get_filename_component(folder "${destination}" DIRECTORY)
        file(MAKE_DIRECTORY "${folder}")
        file(READ "${source}" patched_bytes HEX)
        file(READ "${original}/${relative}" original_bytes HEX)

        if(patched_bytes STREQUAL original_bytes)
            if(NOT IS_SYMLINK "${destination}")
                file(REMOVE "${destination}")
                file(CREATE_LINK "${original}/${relative}" "${destination}" SYMBOLIC)
            endif()
        else()
            if(IS_SYMLINK "${destination}")
                file(REMOVE "${destination}")
            endif()
            file(COPY_FILE "${source}" "${destination}" ONLY_IF_DIFFERENT)
        endif()
    endforeach()

    file(REMOVE_RECURSE "${work}")

    # Each format target lists every client unit (each compiles only for its own format): the
    # VST 3 and VST 2 ones are replaced by the copy's.
    foreach(format IN ITEMS VST3 VST)
        if(format STREQUAL "VST")
            set(unit "${module}_VST2.cpp")
        else()
            set(unit "${module}_${format}.cpp")
        endif()

        get_target_property(sources juce_audio_plugin_client_${format} INTERFACE_SOURCES)
        list(FIND sources "${original}/${unit}" index)

        if(index EQUAL -1)
            message(FATAL_ERROR "juce_audio_plugin_client_${format} does not compile ${original}/${unit}: "
                                "the patched copy cannot take its place")
        endif()

        list(REMOVE_AT sources ${index})
        list(INSERT sources ${index} "${patched}/${module}/${unit}")
        set_property(TARGET juce_audio_plugin_client_${format} PROPERTY INTERFACE_SOURCES "${sources}")
    endforeach()
endfunction()
