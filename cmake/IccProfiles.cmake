# The four built-in colour profiles ("sRGB", "AdobeRGB1998", "AppleRGB",
# "ECI") are made at build time by a small generator and compiled into the
# graphics library as Qt resources under ":/ICC/<name>".
#
# May be included anywhere in the top-level CMakeLists.txt (also before the
# library target exists): the work is deferred to the end of the top directory.
include_guard(GLOBAL)

function(_fx_icc_profiles_attach)
  if(NOT TARGET QLib4Graphic)
    message(FATAL_ERROR "IccProfiles.cmake: the QLib4Graphic target does not exist")
  endif()
  set(_gen_src ${PROJECT_SOURCE_DIR}/src/QLib/QLib4/Graphic/Profiles/IccProfileGen.c)
  add_executable(fx_iccprofilegen ${_gen_src})
  target_link_libraries(fx_iccprofilegen PRIVATE PkgConfig::LCMS2)
  set_target_properties(fx_iccprofilegen PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools)

  # Debian's freely licensed Apple RGB profile (colord-data) already carries the
  # description "Apple RGB"; without it the generator makes that profile too.
  find_file(FX_COLORD_APPLERGB AppleRGB.icc
            PATHS /usr/share/color/icc/colord NO_DEFAULT_PATH)
  set(_apple "")
  if(FX_COLORD_APPLERGB)
    set(_apple ${FX_COLORD_APPLERGB})
  endif()

  set(_out ${PROJECT_BINARY_DIR}/iccprofiles)
  set(_names sRGB AdobeRGB1998 AppleRGB ECI)
  set(_files "")
  foreach(_n ${_names})
    list(APPEND _files ${_out}/${_n}.icc)
  endforeach()
  add_custom_command(
    OUTPUT ${_files}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_out}
    COMMAND fx_iccprofilegen ${_out} ${_apple}
    DEPENDS fx_iccprofilegen ${_gen_src} ${_apple}
    COMMENT "Generating the built-in ICC profiles"
    VERBATIM)
  foreach(_n ${_names})
    set_source_files_properties(${_out}/${_n}.icc PROPERTIES
      GENERATED TRUE QT_RESOURCE_ALIAS ${_n})
  endforeach()
  qt_add_resources(QLib4Graphic fx_iccprofiles PREFIX "/ICC" BASE ${_out} FILES ${_files})
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _fx_icc_profiles_attach)
