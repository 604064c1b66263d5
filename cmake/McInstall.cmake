# Install: the four programs and polar_demo, their manual pages (one source,
# docs/man.1.in, and docs/polar_demo.1.in), the README with the pages it
# links, the user guide, the example parameter files and the copyright; the
# API as a shared library with its header, a CMake package and a pkg-config
# file; and a Debian package of the same (cpack -G DEB). The Python module
# installs itself (python/CMakeLists.txt).
#
# The manual pages and the pkg-config file name install paths, and those are
# known only when the install runs: cmake --install --prefix P puts the
# suite under P, cpack under /usr. So they are written at install time
# (cmake/McInstallConfigured.cmake), each for the prefix of its install.

# The documentation goes where Debian keeps a package's: share/doc/<package>.
set(CMAKE_INSTALL_DOCDIR "share/doc/mutual-coupling" CACHE PATH "Documentation of the suite")
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS mcvee mcrect mcsqr mccirc mcarray polar_demo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The README links docs/physics.md and docs/validation.md, which show the
# plots of docs/validation/, and the explorer's picture: the same paths
# beside the installed README.
install(FILES README.md docs/user-guide.md cmake/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES docs/physics.md docs/validation.md docs/array.md docs/explorer.png
              docs/explorer-array.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(DIRECTORY docs/validation/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs/validation
        FILES_MATCHING PATTERN "*.svg" PATTERN "*.png")
install(FILES examples/mcvee.par examples/mcrect.par examples/mcsqr.par examples/mccirc.par
              examples/polar_demo.cpp examples/patch_grid.toml examples/dipole_line.toml
              examples/dipole_line_positions.csv examples/scan_dipole_line.toml
              examples/scan_dipole_grid.toml examples/scan_patch_grid.toml
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# The scan pages of docs/array.md.
install(DIRECTORY docs/array/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs/array
        FILES_MATCHING PATTERN "*.svg")

# mc_install_configured(<file> <destination> [ROFF] [GZIP])
# Installs <file>, written by configure_file, into <destination> with
# @INSTALL_PREFIX@ and @DOCDIR@ replaced by the prefix and the documentation
# folder of the install that runs; ROFF writes them as roff text (for a
# manual page), GZIP compresses the file as Debian's packages have it.
function(mc_install_configured file destination)
  cmake_parse_arguments(ARG "ROFF;GZIP" "" "" ${ARGN})
  install(CODE "
    set(MC_FILE \"${file}\")
    set(MC_DESTINATION \"${destination}\")
    set(MC_DOCDIR \"${CMAKE_INSTALL_DOCDIR}\")
    set(MC_ROFF ${ARG_ROFF})
    set(MC_GZIP ${ARG_GZIP})
    set(MC_STAGING \"${PROJECT_BINARY_DIR}/install-staging\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/McInstallConfigured.cmake\")")
endfunction()

# The manual pages: each program's from docs/man.1.in, polar_demo's own.
# @DOCDIR@ stays in them until the install.
set(DOCDIR "@DOCDIR@")
function(mc_man_page_file template name)
  configure_file(${template} ${PROJECT_BINARY_DIR}/man/${name}.1 @ONLY)
  mc_install_configured(${PROJECT_BINARY_DIR}/man/${name}.1 ${CMAKE_INSTALL_MANDIR}/man1 ROFF GZIP)
endfunction()
function(mc_man_page prog summary element quantity csv_pol csv_columns csv_self progress listing
                     more)
  set(PROG ${prog})
  string(TOUPPER ${prog} PROG_UPPER)
  set(PROG_SUMMARY "${summary}")
  set(PROG_ELEMENT "${element}")
  set(PROG_QUANTITY "${quantity}")
  set(PROG_CSV_POL "${csv_pol}")
  set(PROG_CSV_COLUMNS "${csv_columns}")
  set(PROG_CSV_SELF "${csv_self}")
  set(PROG_PROGRESS "${progress}")
  set(PROG_LISTING "${listing}")
  set(PROG_FILES_MORE "${more}")
  mc_man_page_file(${PROJECT_SOURCE_DIR}/docs/man.1.in ${prog})
endfunction()

set(MC_PATCH_CSV "re_y21_y11 and im_y21_y11 (the normalised mutual admittance Y21/Y11)")
set(MC_PATCH_QUANTITY "normalised mutual admittance Y21/Y11")
set(MC_PATCH_SELF "g_s (the self-conductance G of one patch in siemens: Y21 = (Y21/Y11) G for a linear polarization)")
set(MC_SWEEPS "sweeps of more than about a second")
mc_man_page(mcvee "mutual coupling between two identical Vee dipoles"
  "Vee dipoles (thin wires whose two arms are tilted down from the feed by the same angle), in free space or over a ground plane,"
  "mutual impedance Z21 normalised to the self resistance R11 and the input impedance of one dipole with the other terminated in the conjugate of its self impedance"
  "" "re_z21_r11 and im_z21_r11 (Z21/R11), re_zin_ohm and im_zin_ohm (the input impedance in ohms)"
  "re_z11_ohm, im_z11_ohm, re_z22_ohm and im_z22_ohm (the self impedances of the two dipoles in ohms, which differ over ground when the heights do: Z21 = (Z21/R11) re_z11_ohm)"
  "the set-up of the self impedances, and ${MC_SWEEPS}" "mcvee.out"
  "\n.TP\n.B mcvee.cur\nThe current table of the dipoles (76-byte records); it stays after the run.")
mc_man_page(mcrect "mutual coupling between two identical rectangular microstrip patches"
  "rectangular microstrip patches" "${MC_PATCH_QUANTITY}" "polarization, " "${MC_PATCH_CSV}"
  "${MC_PATCH_SELF}" "${MC_SWEEPS}" "mcrect.out" "")
mc_man_page(mcsqr "mutual coupling between two identical square microstrip patches"
  "square microstrip patches" "${MC_PATCH_QUANTITY}" "polarization, " "${MC_PATCH_CSV}"
  "${MC_PATCH_SELF}" "${MC_SWEEPS}" "mcsqr.out" "")
mc_man_page(mccirc "mutual coupling between two identical circular microstrip patches"
  "circular microstrip patches" "${MC_PATCH_QUANTITY}" "polarization, " "${MC_PATCH_CSV}"
  "${MC_PATCH_SELF}" "${MC_SWEEPS}" "mccirc.out" "")
mc_man_page_file(${PROJECT_SOURCE_DIR}/docs/polar_demo.1.in polar_demo)
mc_man_page_file(${PROJECT_SOURCE_DIR}/docs/mcarray.1.in mcarray)

# The API: libmutual_coupling with its SONAME link, the header as
# <mutual_coupling/coupling.h>, the CMake package MutualCoupling (target
# MutualCoupling::api) and the pkg-config file mutual-coupling.pc.
set(MC_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/MutualCoupling)
target_include_directories(mc_api_shared INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
install(TARGETS mc_api_shared EXPORT MutualCouplingTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES api/coupling.h api/array.h api/scan.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/mutual_coupling)
install(EXPORT MutualCouplingTargets NAMESPACE MutualCoupling:: DESTINATION ${MC_CMAKE_PACKAGE_DIR})
configure_package_config_file(cmake/MutualCouplingConfig.cmake.in
  ${PROJECT_BINARY_DIR}/cmake/MutualCouplingConfig.cmake INSTALL_DESTINATION ${MC_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cmake/MutualCouplingConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/cmake/MutualCouplingConfig.cmake
              ${PROJECT_BINARY_DIR}/cmake/MutualCouplingConfigVersion.cmake
        DESTINATION ${MC_CMAKE_PACKAGE_DIR})
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(MC_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(MC_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
set(INSTALL_PREFIX "@INSTALL_PREFIX@")
configure_file(cmake/mutual-coupling.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/mutual-coupling.pc @ONLY)
mc_install_configured(${PROJECT_BINARY_DIR}/pkgconfig/mutual-coupling.pc
                      ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The Debian package. Its maintainer is a setting; the default is whoever
# builds it, as Debian's own tools take it (DEBFULLNAME and DEBEMAIL), else
# the git identity of this checkout, else the suite's maintainers as its
# history names them. An address Debian's rules reject (no dot in the
# host, say) is passed over, since lintian would fail the package on it.
set(mc_contact "^[^<>@]*[^<>@ ] <[^<>@ ]+@[^<>@ ]+[.][^<>@ .]+>$")
if(NOT DEFINED MC_PACKAGE_MAINTAINER)
  set(mc_maintainers "")
  if(NOT "$ENV{DEBEMAIL}" STREQUAL "")
    if("$ENV{DEBEMAIL}" MATCHES "<")
      list(APPEND mc_maintainers "$ENV{DEBEMAIL}")
    else()
      list(APPEND mc_maintainers "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
    endif()
  endif()
  find_package(Git QUIET)
  if(Git_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} config user.name
                    OUTPUT_VARIABLE mc_name OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} config user.email
                    OUTPUT_VARIABLE mc_email OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    list(APPEND mc_maintainers "${mc_name} <${mc_email}>")
  endif()
  list(APPEND mc_maintainers
       "Mutual coupling suite maintainers <maintainers@users.noreply.c-seed-7eabfeef.example>")
  foreach(mc_candidate IN LISTS mc_maintainers)
    if(mc_candidate MATCHES "${mc_contact}")
      set(mc_maintainer "${mc_candidate}")
      break()
    endif()
  endforeach()
  set(MC_PACKAGE_MAINTAINER "${mc_maintainer}" CACHE STRING
      "Maintainer of the Debian package, as \"Name <address>\"")
endif()
if(NOT MC_PACKAGE_MAINTAINER MATCHES "${mc_contact}")
  message(WARNING "MC_PACKAGE_MAINTAINER is \"${MC_PACKAGE_MAINTAINER}\": lintian rejects a "
                  "package whose maintainer is not \"Name <user@host.domain>\"")
endif()

set(CPACK_PACKAGE_NAME mutual-coupling)
set(CPACK_PACKAGE_VENDOR "Mutual coupling suite")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Mutual coupling of Vee dipoles and microstrip patches, with HP-GL and SVG plots")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Four console programs for antenna engineers: mcvee (Vee dipoles), mcrect,
mcsqr and mccirc (rectangular, square and circular microstrip patches)
compute the mutual coupling of two identical elements over a sweep of
separations, list it and plot it. The models are also a C++ library
(libmutual_coupling, with a CMake package and a pkg-config file) and the
Python module mutual_coupling.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MC_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# A packaging of our own sources: the Debian revision 1, with its changelog
# (cmake/McDebianChangelog.cmake).
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the programs link, as dpkg-shlibdeps finds them; and the
# shlibs file of libmutual_coupling, with the ldconfig trigger that goes
# with a shared library.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
file(WRITE ${PROJECT_BINARY_DIR}/debian/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(MC_PYTHON_MODULE)
  # The module is built for one Python, and imports numpy.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
      "python3 (>= ${MC_PYTHON_VERSION}~), python3 (<< ${MC_PYTHON_NEXT_VERSION}), python3-numpy")
endif()
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/McDebianChangelog.cmake)
set(CPACK_MC_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
