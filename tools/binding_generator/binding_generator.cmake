# The script-interface generator as the build runs it; included by binding/CMakeLists.txt.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(QV_PYTHON ${Python3_EXECUTABLE} CACHE INTERNAL "")

set(QV_BINDING_GENERATOR ${CMAKE_SOURCE_DIR}/tools/binding_generator/generate.py CACHE INTERNAL "")
file(GLOB QV_BINDING_GENERATOR_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/binding_generator/*.py)
set(QV_BINDING_GENERATOR_SOURCES ${QV_BINDING_GENERATOR_SOURCES} CACHE INTERNAL "")

# qv_generate_binding(<target> NAME <unit> OUT <folder> API <file or folder>... INSTANCES <prefix[:entry]>...
#                     [TEST_HOOKS])
# Runs the generator and adds one compiled unit per instance to <target>. Each unit includes <unit>.cpp,
# so that file itself is never compiled on its own.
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
  set(_units)
  foreach(_instance ${ARG_INSTANCES})
    string(REGEX REPLACE ":.*" "" _prefix ${_instance})
    string(REGEX REPLACE "_$" "" _stem ${_prefix})
    list(APPEND _units ${ARG_OUT}/${ARG_NAME}_${_stem}.cpp)
    list(APPEND _args --instance ${_instance})
  endforeach()
  if(ARG_TEST_HOOKS)
    list(APPEND _args --test-hooks)
  endif()
  add_custom_command(
    OUTPUT ${ARG_OUT}/${ARG_NAME}.cpp ${ARG_OUT}/${ARG_NAME}.h ${_units}
    COMMAND ${QV_PYTHON} ${QV_BINDING_GENERATOR} ${_args} --out ${ARG_OUT} --name ${ARG_NAME}
    DEPENDS ${_inputs}
    COMMENT "Generating ${ARG_NAME} from the script interface declaration"
    VERBATIM)
  # The target may live in another folder: a custom target orders the generation before it.
  add_custom_target(${target}_${ARG_NAME} DEPENDS ${ARG_OUT}/${ARG_NAME}.cpp ${ARG_OUT}/${ARG_NAME}.h ${_units})
  add_dependencies(${target} ${target}_${ARG_NAME})
  get_target_property(_target_dir ${target} SOURCE_DIR)
  set_source_files_properties(${_units} DIRECTORY ${_target_dir} PROPERTIES GENERATED TRUE)
  target_sources(${target} PRIVATE ${_units})
endfunction()
