cmake_policy(VERSION 3.25)
# Checks every #include "..." of our sources against the layer order:
#   cmake -DFX_LAYERS=<table> -DFX_SRC_DIR=<src> -P CheckLayers.cmake
# The table has one line per layer, "name|folder|allowed,layers", the allowed
# layers being the layer itself and everything below it. A file may include
# headers of its own layer and of the allowed ones; anything else would tie
# a lower layer to a higher one (an include cycle between libraries) and
# fails. Includes of headers outside every layer (system, Qt) are not looked at.
if(NOT FX_LAYERS OR NOT FX_SRC_DIR)
  message(FATAL_ERROR "CheckLayers.cmake: FX_LAYERS and FX_SRC_DIR must be set")
endif()
set(_srcroot ${FX_SRC_DIR})

file(STRINGS ${FX_LAYERS} _lines)
set(_names "")
foreach(_line ${_lines})
  string(REPLACE "|" ";" _f "${_line}")
  list(GET _f 0 _name)
  list(GET _f 1 _dir)
  list(GET _f 2 _allowed)
  string(REPLACE "," ";" _allowed "${_allowed}")
  list(APPEND _names ${_name})
  set(_dir_${_name} ${_dir})
  set(_allowed_${_name} ${_allowed})
endforeach()

# The layer whose folder holds APath (the deepest folder wins: QLib/QLib4/Common
# is its own layer although QLib is not).
function(_layer_of APath out)
  set(_best "")
  set(_bestlen 0)
  foreach(_n ${_names})
    string(LENGTH "${_dir_${_n}}/" _len)
    string(SUBSTRING "${APath}" 0 ${_len} _head)
    if(_head STREQUAL "${_dir_${_n}}/" AND _len GREATER _bestlen)
      set(_best ${_n})
      set(_bestlen ${_len})
    endif()
  endforeach()
  set(${out} "${_best}" PARENT_SCOPE)
endfunction()

set(_failures "")
foreach(_n ${_names})
  file(GLOB_RECURSE _files ${_dir_${_n}}/*.cpp ${_dir_${_n}}/*.h ${_dir_${_n}}/*.inc ${_dir_${_n}}/*.c)
  foreach(_file ${_files})
    _layer_of(${_file} _own)
    if(NOT _own STREQUAL _n)
      continue()   # a deeper layer's file, checked there
    endif()
    file(STRINGS ${_file} _incs REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
    get_filename_component(_here ${_file} DIRECTORY)
    foreach(_inc ${_incs})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" _hdr "${_inc}")
      if(EXISTS ${_here}/${_hdr})
        get_filename_component(_target ${_here}/${_hdr} ABSOLUTE)
      else()
        get_filename_component(_target ${_srcroot}/${_hdr} ABSOLUTE)
      endif()
      _layer_of(${_target} _theirs)
      if(_theirs STREQUAL "" OR _theirs IN_LIST _allowed_${_n})
        continue()
      endif()
      file(RELATIVE_PATH _rel ${_srcroot} ${_file})
      string(APPEND _failures "  ${_rel} (${_n}) includes \"${_hdr}\" (${_theirs})\n")
    endforeach()
  endforeach()
endforeach()

if(_failures)
  message("An include goes against the layer order (a layer includes only itself and the layers below it; move the included unit down, or the including one up):\n${_failures}")
  message(FATAL_ERROR "layer check failed")
endif()
