# libFuzzer targets: every tests/**/*Fuzz.cpp becomes one program that links
# the QLib library. Only with clang and -DFOTAVEX_FUZZ=ON, in a build of its
# own, e.g.
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DFOTAVEX_FUZZ=ON \
#       -DFOTAVEX_BUILD_TESTS=OFF -DFOTAVEX_BUILD_BENCH=OFF
#   cmake --build build-fuzz --target QLib4ClassesFuzz
#   build-fuzz/fuzz/QLib4ClassesFuzz -max_total_time=60
# Include it anywhere in the top CMakeLists.txt: targets made after it are
# instrumented by the directory options, QLib made before it by its own.
option(FOTAVEX_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

function(_fotavex_add_fuzzers)
  file(GLOB_RECURSE _fuzzers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/*Fuzz.cpp)
  foreach(_f ${_fuzzers})
    get_filename_component(_name ${_f} NAME_WE)
    add_executable(${_name} ${_f})
    target_link_libraries(${_name} PRIVATE QLib)
    target_compile_options(${_name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${_name} PRIVATE -fsanitize=fuzzer,address,undefined)
    set_target_properties(${_name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
  endforeach()
endfunction()

if(FOTAVEX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "FOTAVEX_FUZZ needs clang (configure with CC=clang CXX=clang++)")
  endif()
  set(_fx_fuzz_flags -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_compile_options(${_fx_fuzz_flags})
  add_link_options(-fsanitize=address,undefined)
  if(TARGET QLib)
    target_compile_options(QLib PRIVATE ${_fx_fuzz_flags})
    target_link_options(QLib INTERFACE -fsanitize=address,undefined)
    _fotavex_add_fuzzers()
  else()
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _fotavex_add_fuzzers)
  endif()
endif()
