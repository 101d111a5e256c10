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
#
# The VST 3 wrapper's per-block buffer mapping lives in juce_audio_processors'
# format_types/juce_VST3Common.h, which only that wrapper includes in a plug-in build: a copy of
# it is placed beside the wrapper in the copy (VST3/juce_VST3Common.h) before the patches apply,
# and a patch points the wrapper's include at it.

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

    # JUCE files of other modules a patch changes, each imported beside the unit that includes it
    # (its path in the copy, and JUCE's file).
    get_target_property(processors_dir juce::juce_audio_processors INTERFACE_JUCE_MODULE_PATH)
    set(imported_copies "VST3/juce_VST3Common.h")
    set(imported_sources "${processors_dir}/juce_audio_processors/format_types/juce_VST3Common.h")

    foreach(relative source IN ZIP_LISTS imported_copies imported_sources)
        if(NOT EXISTS "${source}")
            message(FATAL_ERROR "JUCE's ${source} was not found: the VST 3 wrapper compiles a patched copy of it")
        endif()

        configure_file("${source}" "${work}/${module}/${relative}" COPYONLY)
        set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
    endforeach()

    foreach(patch_file IN LISTS ARG_PATCHES)
        execute_process(
            COMMAND "${RXB2_PATCH_EXECUTABLE}" -p1 --forward --batch --fuzz=0 --silent --no-backup-if-mismatch -d "${work}" -i "${patch_file}"
            RESULT_VARIABLE result
            OUTPUT_VARIABLE output
            ERROR_VARIABLE output)

        if(NOT result EQUAL 0)
            message(FATAL_ERROR "${patch_file} does not apply to JUCE ${JUCE_VERSION} in ${original}:\n${output}\n"
                                "The plug-in wrappers' guards against damaged host input and their allocation-free "
                                "audio path live in these patches: bring it up to date with this JUCE before building.")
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

    foreach(relative IN LISTS module_files imported_copies)
        set(source "${work}/${module}/${relative}")
        set(destination "${patched}/${module}/${relative}")
        list(FIND imported_copies "${relative}" imported_index)

        if(imported_index EQUAL -1)
            set(juce_file "${original}/${relative}")
        else()
            list(GET imported_sources ${imported_index} juce_file)
        endif()

        get_filename_component(folder "${destination}" DIRECTORY)
        file(MAKE_DIRECTORY "${folder}")
        file(READ "${source}" patched_bytes HEX)
        file(READ "${juce_file}" original_bytes HEX)

        if(patched_bytes STREQUAL original_bytes)
            if(NOT IS_SYMLINK "${destination}")
                file(REMOVE "${destination}")
                file(CREATE_LINK "${juce_file}" "${destination}" SYMBOLIC)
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
