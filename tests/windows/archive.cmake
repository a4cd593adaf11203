# The Windows archive as a user gets it: unpack_archive(TOP) makes the ZIP of the build in
# BUILD_DIR with CPack into WORK_DIR, extracts it there and sets TOP to its top directory.
include(${CMAKE_CURRENT_LIST_DIR}/../run_command.cmake)

function(unpack_archive top)
    file(REMOVE_RECURSE ${WORK_DIR})
    file(MAKE_DIRECTORY ${WORK_DIR})
    run(${CPACK} -G ZIP -B ${WORK_DIR} --config ${BUILD_DIR}/CPackConfig.cmake)
    file(GLOB archives ${WORK_DIR}/*.zip)
    list(LENGTH archives count)
    if(NOT count EQUAL 1)
        message(FATAL_ERROR "expected one archive, found: ${archives}")
    endif()
    get_filename_component(name ${archives} NAME_WLE)
    file(ARCHIVE_EXTRACT INPUT ${archives} DESTINATION ${WORK_DIR}/unpacked)
    set(${top} ${WORK_DIR}/unpacked/${name} PARENT_SCOPE)
endfunction()
