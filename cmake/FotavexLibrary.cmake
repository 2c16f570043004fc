# One static library per top folder of src/. Sources are gathered by glob so
# that a new unit needs no edit of any CMake file.
function(fotavex_library name dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS
       ${dir}/*.cpp ${dir}/*.h ${dir}/*.qrc)
  # Headers stay in the sources so that AUTOMOC sees every Q_OBJECT.
  set(_compiled ${_srcs})
  list(FILTER _compiled INCLUDE REGEX "\\.(cpp|qrc)$")
  if(_compiled)
    add_library(${name} STATIC ${_srcs})
    target_link_libraries(${name} PUBLIC fx_deps ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE fx_deps ${ARGN})
  endif()
endfunction()
