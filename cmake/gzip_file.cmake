# Compresses one file as Debian wants it: the highest level, no name or time stamp inside, so the
# same input always gives the same bytes. Run as cmake -DGZIP=... -DIN=... -DOUT=... -P.
# The output's directory is made here: not every generator makes it for a custom command.
get_filename_component(out_dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${out_dir})
execute_process(COMMAND ${GZIP} -9 -n -c ${IN} OUTPUT_FILE ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    file(REMOVE ${OUT})
    message(FATAL_ERROR "gzip ${IN} failed (${status})")
endif()
