# The app bundle laid out in the build tree, as it is on macOS.
set(QV_BUNDLE ${CMAKE_BINARY_DIR}/Brimwave.app)
set(QV_BUNDLE_MACOS ${QV_BUNDLE}/Contents/MacOS)
set(QV_BUNDLE_RESOURCES ${QV_BUNDLE}/Contents/Resources)
file(MAKE_DIRECTORY ${QV_BUNDLE_MACOS} ${QV_BUNDLE_RESOURCES})

# Adds every source of a folder to a target; new files need no edit here.
function(qv_add_sources target)
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  target_sources(${target} PRIVATE ${_sources})
endfunction()

# One GoogleTest executable per test folder, discovered by CTest.
function(qv_add_test_folder name)
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _sources)
    return()
  endif()
  add_executable(${name} ${_sources})
  target_link_libraries(${name} PRIVATE quorvel GTest::gtest GTest::gtest_main Threads::Threads ${ARGN})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    QV_BUNDLE_MACOS="${QV_BUNDLE_MACOS}"
    QV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QV_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
