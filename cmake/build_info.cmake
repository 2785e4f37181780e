# Build information for foundation/build_info.cpp: the revision from git (or a fallback text when there is
# no git), and the real platforms of the build.
set(QV_BUILD_SHA "unknown")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse HEAD
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} RESULT_VARIABLE _rc OUTPUT_VARIABLE _sha ERROR_QUIET
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(_rc EQUAL 0 AND _sha MATCHES "^[0-9a-f]+$")
    set(QV_BUILD_SHA ${_sha})
    # Configure again when HEAD moves, so the revision never goes stale.
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --absolute-git-dir
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE _git_dir ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    foreach(_file HEAD logs/HEAD)
      if(EXISTS ${_git_dir}/${_file})
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_git_dir}/${_file})
      endif()
    endforeach()
  endif()
endif()
string(TOLOWER "${CMAKE_HOST_SYSTEM_NAME}-${CMAKE_HOST_SYSTEM_PROCESSOR}" QV_HOST_STRING)
string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" QV_TARGET_STRING)
configure_file(${CMAKE_SOURCE_DIR}/foundation/build_info_values.h.in ${CMAKE_BINARY_DIR}/generated/foundation/foundation/build_info_values.h @ONLY)
target_include_directories(qv_foundation PRIVATE ${CMAKE_BINARY_DIR}/generated/foundation)
