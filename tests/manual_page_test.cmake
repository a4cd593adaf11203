# Formats a manual page and fails on any warning of the formatter.
# Run as cmake -DGROFF=... -DPAGE=... -P.
execute_process(COMMAND ${GROFF} -man -ww -z ${PAGE}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "${PAGE} (status ${status}):\n${err}")
endif()
