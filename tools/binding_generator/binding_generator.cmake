# The script-interface generator as the build runs it; included by binding/CMakeLists.txt.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(QV_PYTHON ${Python3_EXECUTABLE} CACHE INTERNAL "")

set(QV_BINDING_GENERATOR ${CMAKE_SOURCE_DIR}/tools/binding_generator/generate.py CACHE INTERNAL "")
file(GLOB QV_BINDING_GENERATOR_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/binding_generator/*.py)
set(QV_BINDING_GENERATOR_SOURCES ${QV_BINDING_GENERATOR_SOURCES} CACHE INTERNAL "")

# qv_generate_binding(<target> NAME <unit> OUT <folder> API <file or folder>... INSTANCES <prefix[:entry]>...
#                     [TEST_HOOKS])
# Runs the generator and adds its units to <target>: per instance the core unit and each family's units.
# The units are learned from the generator when the build is configured, and a change of the declaration
# or the generator configures again, so the sources always follow the declaration. Unchanged units keep
# their time stamps, so a change to one family compiles that family's units only.
function(qv_generate_binding target)
  cmake_parse_arguments(ARG "TEST_HOOKS" "NAME;OUT" "API;INSTANCES" ${ARGN})
  set(_inputs ${QV_BINDING_GENERATOR_SOURCES})
  set(_args)
  foreach(_api ${ARG_API})
    if(IS_DIRECTORY ${_api})
      file(GLOB _files CONFIGURE_DEPENDS ${_api}/*.bind)
      list(APPEND _inputs ${_files})
    else()
      list(APPEND _inputs ${_api})
    endif()
    list(APPEND _args --api ${_api})
  endforeach()
  foreach(_instance ${ARG_INSTANCES})
    list(APPEND _args --instance ${_instance})
  endforeach()
  if(ARG_TEST_HOOKS)
    list(APPEND _args --test-hooks)
  endif()
  list(APPEND _args --out ${ARG_OUT} --name ${ARG_NAME})

  execute_process(COMMAND ${QV_PYTHON} ${QV_BINDING_GENERATOR} ${_args} --plan
    OUTPUT_VARIABLE _plan ERROR_VARIABLE _error RESULT_VARIABLE _status OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "${_error}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_inputs})
  string(REPLACE "\n" ";" _plan "${_plan}")
  list(JOIN _plan "," _planned)

  set(_generated ${ARG_OUT}/${ARG_NAME}.h)
  set(_units)
  foreach(_unit ${_plan})
    list(APPEND _generated ${ARG_OUT}/${ARG_NAME}_${_unit}.cpp)
  endforeach()
  foreach(_instance ${ARG_INSTANCES})
    string(REGEX REPLACE ":.*" "" _prefix ${_instance})
    string(REGEX REPLACE "_$" "" _stem ${_prefix})
    foreach(_unit ${_plan})
      list(APPEND _units ${ARG_OUT}/${ARG_NAME}_${_stem}_${_unit}.cpp)
    endforeach()
  endforeach()
  add_custom_command(
    OUTPUT ${ARG_OUT}/${ARG_NAME}.stamp
    BYPRODUCTS ${_generated} ${_units}
    COMMAND ${QV_PYTHON} ${QV_BINDING_GENERATOR} ${_args} --units ${_planned}
    DEPENDS ${_inputs}
    COMMENT "Generating ${ARG_NAME} from the script interface declaration"
    VERBATIM)
  # The target may live in another folder: a custom target orders the generation before it.
  add_custom_target(${target}_${ARG_NAME} DEPENDS ${ARG_OUT}/${ARG_NAME}.stamp)
  add_dependencies(${target} ${target}_${ARG_NAME})
  get_target_property(_target_dir ${target} SOURCE_DIR)
  set_source_files_properties(${_generated} ${_units} DIRECTORY ${_target_dir} PROPERTIES GENERATED TRUE)
  target_sources(${target} PRIVATE ${_units})
endfunction()
