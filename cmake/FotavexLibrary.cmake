# One static library per layer of src/. Sources are gathered by glob so that a
# new unit needs no edit of any CMake file; a folder without code gets no
# target, and whoever sits above it links the nearest layer below instead.
#
#   fotavex_library(<name> <folder> [FOLDERS <more folders>...] [EXCLUDE <file names>...]
#                   [DEPENDS <our layers>...] [USES <external targets>...])
#
# FOLDERS adds further folders to the same library (one layer built from
# several folders whose units use each other); EXCLUDE leaves files of these
# names out (a program's main.cpp beside the library it links). DEPENDS names the layers this one may include and link (the layers below it
# are reached through them); USES names the external libraries its own sources
# use. The include lines of every layer are checked against this order at
# configure time and again on every build (cmake/CheckLayers.cmake).
include_guard(GLOBAL)

function(fotavex_library name dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "FOLDERS;EXCLUDE;DEPENDS;USES")
  set(_dirs "")
  foreach(_d ${dir} ${arg_FOLDERS})
    if(IS_DIRECTORY ${_d})
      list(APPEND _dirs ${_d})
    endif()
  endforeach()
  if(NOT _dirs)
    return()
  endif()
  set(_srcs "")
  foreach(_d ${_dirs})
    file(GLOB_RECURSE _found CONFIGURE_DEPENDS
         ${_d}/*.cpp ${_d}/*.h ${_d}/*.inc ${_d}/*.qrc)
    list(APPEND _srcs ${_found})
  endforeach()
  foreach(_x ${arg_EXCLUDE})
    list(FILTER _srcs EXCLUDE REGEX "/${_x}$")
  endforeach()
  if(NOT _srcs)
    return()
  endif()
  # A layer below may be a folder without code: skip it.
  set(_deps "")
  foreach(_d ${arg_DEPENDS})
    if(TARGET ${_d})
      list(APPEND _deps ${_d})
    endif()
  endforeach()
  # Headers stay in the sources so that AUTOMOC sees every Q_OBJECT.
  set(_compiled ${_srcs})
  list(FILTER _compiled INCLUDE REGEX "\\.(cpp|qrc)$")
  if(_compiled)
    add_library(${name} STATIC ${_srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${_deps} ${arg_USES})
    add_dependencies(${name} fx_layercheck)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${_deps} ${arg_USES})
  endif()
  set_property(GLOBAL APPEND PROPERTY FOTAVEX_LAYERS ${name})
  # The layer table separates several folders of one layer by "!".
  string(REPLACE ";" "!" _dirtext "${_dirs}")
  set_property(GLOBAL PROPERTY FOTAVEX_LAYER_DIR_${name} "${_dirtext}")
  set_property(GLOBAL PROPERTY FOTAVEX_LAYER_DEPS_${name} ${_deps})
  set_property(GLOBAL APPEND PROPERTY FOTAVEX_LAYER_SOURCES ${_srcs})
endfunction()

# An interface target that stands for several layers at once (all of QLib).
function(fotavex_layer_group name)
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE ${ARGN})
  set_property(GLOBAL PROPERTY FOTAVEX_LAYER_DEPS_${name} ${ARGN})
endfunction()

# Everything a layer may include: itself and the closure of its DEPENDS.
function(_fotavex_layer_closure name out)
  set(_seen ${name})
  set(_todo ${name})
  while(_todo)
    list(POP_FRONT _todo _l)
    get_property(_deps GLOBAL PROPERTY FOTAVEX_LAYER_DEPS_${_l})
    foreach(_d ${_deps})
      if(NOT _d IN_LIST _seen)
        list(APPEND _seen ${_d})
        list(APPEND _todo ${_d})
      endif()
    endforeach()
  endwhile()
  set(${out} ${_seen} PARENT_SCOPE)
endfunction()

# Called once every layer is declared: writes the layer table, checks the
# include lines now and adds the same check to every build.
function(fotavex_check_layers)
  get_property(_layers GLOBAL PROPERTY FOTAVEX_LAYERS)
  get_property(_sources GLOBAL PROPERTY FOTAVEX_LAYER_SOURCES)
  set(_table "")
  foreach(_l ${_layers})
    get_property(_dir GLOBAL PROPERTY FOTAVEX_LAYER_DIR_${_l})
    _fotavex_layer_closure(${_l} _allowed)
    string(REPLACE ";" "," _allowed "${_allowed}")
    string(APPEND _table "${_l}|${_dir}|${_allowed}\n")
  endforeach()
  set(_tablefile ${PROJECT_BINARY_DIR}/fotavex-layers.txt)
  file(WRITE ${_tablefile}.new "${_table}")
  file(COPY_FILE ${_tablefile}.new ${_tablefile} ONLY_IF_DIFFERENT)
  file(REMOVE ${_tablefile}.new)

  execute_process(
    COMMAND ${CMAKE_COMMAND} -DFX_LAYERS=${_tablefile} -DFX_SRC_DIR=${PROJECT_SOURCE_DIR}/src -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake
    RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "An include goes against the layer order (see above).")
  endif()

  set(_stamp ${PROJECT_BINARY_DIR}/fotavex-layers.stamp)
  add_custom_command(
    OUTPUT ${_stamp}
    COMMAND ${CMAKE_COMMAND} -DFX_LAYERS=${_tablefile} -DFX_SRC_DIR=${PROJECT_SOURCE_DIR}/src -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${_stamp}
    DEPENDS ${_tablefile} ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake ${_sources}
    COMMENT "Checking the include lines against the layer order"
    VERBATIM)
  add_custom_target(fx_layercheck ALL DEPENDS ${_stamp})
endfunction()
