# Writes IN to OUT as a Windows text file, every line ended by CR LF; a manual page (MAN=ON) is
# first formatted as plain text with GROFF.
# Run as cmake -DIN=... -DOUT=... [-DMAN=ON -DGROFF=...] -P windows_text.cmake
if(MAN)
    execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou ${IN}
        OUTPUT_VARIABLE text RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
        message(FATAL_ERROR "groff failed on ${IN} (${status}): ${errors}")
    endif()
else()
    file(READ ${IN} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
