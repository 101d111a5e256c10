# cmake -DGROFF=<groff> -DSOURCE=<manual.ms> -DOUTPUT=<pdf> -P RunGroff.cmake
# Runs groff into a file beside the target and moves it into place only when groff succeeded
# without a warning, so a failed run never leaves a truncated PDF that looks up to date.
set(partial "${OUTPUT}.partial")
execute_process(
    COMMAND "${GROFF}" -ms -t -Tpdf -ww "${SOURCE}"
    OUTPUT_FILE "${partial}"
    ERROR_VARIABLE messages
    RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT messages STREQUAL "")
    file(REMOVE "${partial}")
    message(FATAL_ERROR "groff failed on ${SOURCE} (${result}):\n${messages}")
endif()
file(RENAME "${partial}" "${OUTPUT}")
