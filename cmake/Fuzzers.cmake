# libFuzzer targets: every tests/**/*Fuzz.cpp becomes one program that links
# the program's layers up to the settings (every reader of a file from
# outside lives there; the windows above would only lengthen the build), and
# a second program from the same source writes its seed inputs into
# <build>/fuzz/seeds/<target>/ at build time. Only with clang and
# -DFOTAVEX_FUZZ=ON, in a build of its own; scripts/fuzz.sh does all of it:
#   scripts/fuzz.sh 60
# Include it before add_subdirectory(src): the directory options then
# instrument our libraries as well. A sanitizer finding ends the run (no
# recovery), and libFuzzer keeps the input that caused it.
option(FOTAVEX_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

function(_fotavex_add_fuzzers)
  file(GLOB_RECURSE _fuzzers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/*Fuzz.cpp)
  set(_seedroot ${PROJECT_BINARY_DIR}/fuzz/seeds)
  add_library(fx_fuzzseeds STATIC ${PROJECT_SOURCE_DIR}/tests/fuzz/FuzzSupport.cpp
              ${PROJECT_SOURCE_DIR}/tests/support/CameraSamples.cpp)
  target_link_libraries(fx_fuzzseeds PUBLIC Qt6::Core)
  target_include_directories(fx_fuzzseeds PUBLIC ${PROJECT_SOURCE_DIR}/tests)
  # Seeds are also taken from the demo data folder and the tests' fixtures.
  target_compile_definitions(fx_fuzzseeds PUBLIC
    FX_FUZZ_DEMO_DATA="${PROJECT_BINARY_DIR}/demo-data"
    FX_FUZZ_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set(_layers Settings)
  foreach(_f ${_fuzzers})
    get_filename_component(_name ${_f} NAME_WE)
    add_executable(${_name} ${_f})
    target_link_libraries(${_name} PRIVATE ${_layers} QLib fx_fuzzseeds)
    target_compile_options(${_name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${_name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${_name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)

    add_executable(${_name}Seeds ${_f} ${PROJECT_SOURCE_DIR}/tests/fuzz/FuzzSeedMain.cpp)
    target_link_libraries(${_name}Seeds PRIVATE ${_layers} QLib fx_fuzzseeds)
    set_target_properties(${_name}Seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools)
    set(_stamp ${_seedroot}/${_name}.stamp)
    # Leaks of a writer are the test suite's business, not a reason to fail the build.
    add_custom_command(
      OUTPUT ${_stamp}
      COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
              $<TARGET_FILE:${_name}Seeds> ${_seedroot}/${_name}
      COMMAND ${CMAKE_COMMAND} -E touch ${_stamp}
      DEPENDS ${_name}Seeds demo-data ${PROJECT_BINARY_DIR}/demo-data/stamp
      COMMENT "Writing the seeds of ${_name}"
      VERBATIM)
    add_custom_target(${_name}_seeds ALL DEPENDS ${_stamp})
    add_dependencies(${_name} ${_name}_seeds)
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
