# qv_add_test_folder(<name> LAYERS <layer>... [LIBS <library>...] [ENVIRONMENT <VAR=value>...])
# One GoogleTest executable per test folder, discovered by CTest. It links quorvel.so and sees the headers of
# the layers it tests (with the layers below them) and tests/ for the shared helpers in tests/support. A
# subfolder with a CMakeLists.txt of its own is a test folder of its own. ENVIRONMENT is set for each of its
# tests (QV_KIT_BACKEND=noop: the recording kit back end where the choice is left to the kit).
function(qv_add_test_folder name)
  cmake_parse_arguments(TEST "" "" "LAYERS;LIBS;ENVIRONMENT" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB_RECURSE _subfolders CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(_subfolder ${_subfolders})
    get_filename_component(_subfolder ${_subfolder} DIRECTORY)
    list(FILTER _sources EXCLUDE REGEX "^${_subfolder}/")
  endforeach()
  if(NOT _sources)
    return()
  endif()
  add_executable(${name} ${_sources})
  set(_layers)
  foreach(_layer ${TEST_LAYERS})
    list(APPEND _layers qv_${_layer}_headers)
  endforeach()
  target_link_libraries(${name} PRIVATE quorvel ${_layers} GTest::gtest GTest::gtest_main Threads::Threads ${TEST_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    QV_BUNDLE_MACOS="${QV_BUNDLE_MACOS}"
    QV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QV_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # DISABLED_ tests are bodies that other tests run in a child process (with --gtest_also_run_disabled_tests):
  # CTest does not list them, so a run shows only real tests.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-*.DISABLED_*" PROPERTIES TIMEOUT 300
    ENVIRONMENT "${TEST_ENVIRONMENT}")
endfunction()

# Every folder below tests/ with a CMakeLists.txt is added, at any depth.
function(qv_add_test_folders folder)
  file(GLOB _entries LIST_DIRECTORIES true ${folder}/*)
  foreach(_entry ${_entries})
    if(NOT IS_DIRECTORY ${_entry})
      continue()
    endif()
    if(EXISTS ${_entry}/CMakeLists.txt)
      add_subdirectory(${_entry})
    endif()
    qv_add_test_folders(${_entry})
  endforeach()
endfunction()
