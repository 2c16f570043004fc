# libFuzzer target of the generation-3 stream reader (tests/fuzz). Built only
# with clang and -DFOTAVEX_BUILD_FUZZ=ON; it compiles the reader and the
# run-time layer itself, so that all of them are instrumented:
#   CXX=clang++ CC=clang cmake -S . -B build-fuzz -G Ninja -DFOTAVEX_BUILD_FUZZ=ON
#   cmake --build build-fuzz --target QLClassesFuzz && build-fuzz/fuzz/QLClassesFuzz -max_total_time=60
option(FOTAVEX_BUILD_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
if(FOTAVEX_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(WARNING "FOTAVEX_BUILD_FUZZ needs clang; the fuzz targets are left out")
  else()
    file(GLOB _fx_rtl_srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/QLib/RTL/*.cpp)
    add_executable(QLClassesFuzz
      ${PROJECT_SOURCE_DIR}/tests/fuzz/QLClassesFuzz.cpp
      ${PROJECT_SOURCE_DIR}/src/QLib/QLib3/QLClasses.cpp
      ${PROJECT_SOURCE_DIR}/src/QLib/QLib3/QLNode.cpp
      ${_fx_rtl_srcs})
    target_include_directories(QLClassesFuzz PRIVATE ${PROJECT_SOURCE_DIR}/src)
    target_compile_options(QLClassesFuzz PRIVATE -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer)
    target_link_options(QLClassesFuzz PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(QLClassesFuzz PRIVATE Qt6::Core Qt6::Gui)
    set_target_properties(QLClassesFuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
  endif()
endif()
