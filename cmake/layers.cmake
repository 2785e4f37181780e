# The library is built in layers, one per source folder: foundation, platform/glfw, platform/kit, each
# engine area, binding. A layer is an object library compiled once and linked into quorvel.so. It sees the
# headers of its own folder and of the layers it is built on, nothing above them: its include path is a tree
# of links made at configure time, so an include that climbs does not compile. A link check of each layer
# together with the layers below it (-Wl,--no-undefined) refuses a call that climbs.
#
#   qv_add_layer(<name> [ON <layer>...] [ON_ALL] [LINKS <library>...] [INCLUDE <folder>...])
#     <name>          the layer, for the folder of the calling CMakeLists.txt (engine/audio: engine_audio)
#     ON              the layers it builds on (their own layers come with them)
#     ON_ALL          every layer declared before it (the script interface binds them all)
#     LINKS           libraries its code uses; they reach every layer above and quorvel.so
#     INCLUDE         further include folders of its own (the kit's <bgfx/...> headers)
#
# Targets: qv_<name>_headers (INTERFACE: include tree and libraries) and, when the folder has sources,
# qv_<name> (OBJECT). Tests and programs outside the library use qv_<name>_headers and link quorvel.

set(QV_LAYER_ROOT ${CMAKE_BINARY_DIR}/layers)

function(qv_layer_link_tree name folder source)
  set(_link ${QV_LAYER_ROOT}/${name}/${folder})
  get_filename_component(_parent ${_link} DIRECTORY)
  file(MAKE_DIRECTORY ${_parent})
  if(NOT IS_SYMLINK ${_link})
    file(CREATE_LINK ${source} ${_link} SYMBOLIC)
  endif()
endfunction()

function(qv_add_layer name)
  cmake_parse_arguments(LAYER "ON_ALL" "" "ON;LINKS;INCLUDE" ${ARGN})
  file(RELATIVE_PATH _folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})

  set(_below ${LAYER_ON})
  if(LAYER_ON_ALL)
    get_property(_below GLOBAL PROPERTY QV_LAYERS)
  endif()

  add_library(qv_${name}_headers INTERFACE)
  qv_layer_link_tree(${name} ${_folder} ${CMAKE_CURRENT_SOURCE_DIR})
  target_include_directories(qv_${name}_headers INTERFACE ${QV_LAYER_ROOT}/${name} ${LAYER_INCLUDE})
  foreach(_layer ${_below})
    target_link_libraries(qv_${name}_headers INTERFACE qv_${_layer}_headers)
  endforeach()
  target_link_libraries(qv_${name}_headers INTERFACE ${LAYER_LINKS})

  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  # A subfolder that is a layer of its own (engine/audio inside engine) is not part of this one.
  file(GLOB_RECURSE _sublayers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(_sublayer ${_sublayers})
    get_filename_component(_subfolder ${_sublayer} DIRECTORY)
    list(FILTER _sources EXCLUDE REGEX "^${_subfolder}/")
  endforeach()
  if(_sources)
    add_library(qv_${name} OBJECT ${_sources})
    target_link_libraries(qv_${name} PUBLIC qv_${name}_headers)
    target_link_libraries(quorvel PRIVATE qv_${name})
  else()
    # Headers only so far: its objects come with its first source.
    add_library(qv_${name} INTERFACE)
    target_link_libraries(qv_${name} INTERFACE qv_${name}_headers)
  endif()

  set_property(GLOBAL APPEND PROPERTY QV_LAYERS ${name})
  set_property(GLOBAL PROPERTY QV_LAYER_${name}_BELOW ${_below})
endfunction()

# Every layer with the layers below it, in order.
function(qv_layer_closure out name)
  set(_result)
  get_property(_below GLOBAL PROPERTY QV_LAYER_${name}_BELOW)
  foreach(_layer ${_below})
    qv_layer_closure(_sub ${_layer})
    list(APPEND _result ${_sub})
  endforeach()
  list(APPEND _result ${name})
  list(REMOVE_DUPLICATES _result)
  set(${out} ${_result} PARENT_SCOPE)
endfunction()

# The objects of the layers and of every layer below them, for programs that link them instead of quorvel.so.
function(qv_layer_objects out)
  set(_objects)
  foreach(_layer ${ARGN})
    qv_layer_closure(_closure ${_layer})
    foreach(_part ${_closure})
      get_target_property(_type qv_${_part} TYPE)
      if(_type STREQUAL "OBJECT_LIBRARY")
        list(APPEND _objects $<TARGET_OBJECTS:qv_${_part}>)
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES _objects)
  set(${out} ${_objects} PARENT_SCOPE)
endfunction()

# One link check per layer below the top: the layer's objects with those of the layers below it, as a shared
# object that may leave nothing undefined. The top layer is checked by quorvel.so itself.
function(qv_add_layer_checks)
  get_property(_layers GLOBAL PROPERTY QV_LAYERS)
  list(POP_BACK _layers _top)
  target_link_options(quorvel PRIVATE -Wl,--no-undefined)
  foreach(_layer ${_layers})
    qv_layer_objects(_objects ${_layer})
    if(NOT _objects)
      continue()
    endif()
    get_target_property(_type qv_${_layer} TYPE)
    if(NOT _type STREQUAL "OBJECT_LIBRARY")
      continue()
    endif()
    add_library(layer_check_${_layer} SHARED ${_objects})
    target_link_libraries(layer_check_${_layer} PRIVATE qv_${_layer}_headers)
    target_link_options(layer_check_${_layer} PRIVATE -Wl,--no-undefined)
    set_target_properties(layer_check_${_layer} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layer_checks)
  endforeach()
endfunction()
