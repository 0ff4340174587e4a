# Read by cpack in a cross build (cmake/*.cmake). dpkg-shlibdeps finds the program's
# libraries in Debian's cross packages, whose shlibs name them for this machine, as
# "libc6:arm64 (>= 2.36)"; on the board itself the same package is plain "libc6". So the
# dependencies are found here, with the target's architecture qualifier taken off, and
# given to the package in place of CPack's own run of dpkg-shlibdeps.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(work ${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/cross-shlibdeps)
  file(REMOVE_RECURSE ${work})
  file(WRITE ${work}/debian/control "")
  execute_process(COMMAND dpkg-shlibdeps -O -l${CPACK_KESTRAVO_TARGET_LIBRARY_DIR} ${CPACK_KESTRAVO_PROGRAM}
                  WORKING_DIRECTORY ${work} OUTPUT_VARIABLE found ERROR_VARIABLE errors RESULT_VARIABLE status)
  file(REMOVE_RECURSE ${work})
  if(NOT status EQUAL 0 OR NOT found MATCHES "^shlibs:Depends=")
    message(FATAL_ERROR "dpkg-shlibdeps found no dependencies for ${CPACK_KESTRAVO_PROGRAM}: ${errors}")
  endif()
  string(REGEX REPLACE "^shlibs:Depends=([^\n]*)\n?$" "\\1" depends "${found}")
  string(REPLACE ":${CPACK_DEBIAN_PACKAGE_ARCHITECTURE} " " " depends "${depends}")
  string(REPLACE ":${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}," "," depends "${depends}")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${depends}")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
endif()
