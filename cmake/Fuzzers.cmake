# libFuzzer targets: every tests/**/*Fuzz.cpp becomes one program that links
# QLib. Only with clang and -DFOTAVEX_FUZZ=ON, in a build of its own:
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DFOTAVEX_FUZZ=ON \
#       -DFOTAVEX_BUILD_TESTS=OFF -DFOTAVEX_BUILD_BENCH=OFF
#   scripts/fuzz.sh 60
# Include it before add_subdirectory(src): the directory options then
# instrument our libraries as well.
option(FOTAVEX_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

function(_fotavex_add_fuzzers)
  file(GLOB_RECURSE _fuzzers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/*Fuzz.cpp)
  foreach(_f ${_fuzzers})
    get_filename_component(_name ${_f} NAME_WE)
    add_executable(${_name} ${_f})
    target_link_libraries(${_name} PRIVATE QLib)
    target_compile_options(${_name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${_name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${_name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
  endforeach()
endfunction()

if(FOTAVEX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "FOTAVEX_FUZZ needs clang (configure with CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _fotavex_add_fuzzers)
endif()
