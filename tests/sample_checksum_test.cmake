# Packs the shipped sample with the tool and holds the packed file to the SHA-256 committed in
# samples/level1.zvk.sha256, which was worked out apart from this code, from the block layout
# alone: so the packed bytes are the same on every platform the suite runs on.
# Run as cmake -DTOOL=... -DSAMPLE=... -DCHECKSUM_FILE=... -DWORK_DIR=... [-DEMULATOR=...] -P.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(COPY ${SAMPLE} DESTINATION ${WORK_DIR})
get_filename_component(name ${SAMPLE} NAME)
execute_process(COMMAND ${EMULATOR} ${TOOL} ${name} WORKING_DIRECTORY ${WORK_DIR}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TOOL} ${name}: status ${status}\n${out}${err}")
endif()
file(STRINGS ${CHECKSUM_FILE} line LIMIT_COUNT 1)
string(REGEX MATCH "^([0-9a-f]+)  (.+)$" ignored "${line}")
set(expected ${CMAKE_MATCH_1})
set(packed ${WORK_DIR}/${CMAKE_MATCH_2})
file(SHA256 ${packed} actual)
if(NOT actual STREQUAL expected)
    file(SIZE ${packed} size)
    message(FATAL_ERROR "${packed} (${size} bytes) has SHA-256 ${actual}, expected ${expected}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
