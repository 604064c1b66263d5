# Install: the four programs and polar_demo, their manual pages (one source,
# docs/man.1.in), the README, the user guide and the example parameter
# files; and a Debian package of the same (cpack -G DEB).

# The documentation goes where Debian keeps a package's: share/doc/<package>.
set(CMAKE_INSTALL_DOCDIR "share/doc/mutual-coupling" CACHE PATH "Documentation of the suite")
include(GNUInstallDirs)

install(TARGETS mcvee mcrect mcsqr mccirc mcarray polar_demo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES README.md docs/user-guide.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES examples/mcvee.par examples/mcrect.par examples/mcsqr.par examples/mccirc.par
              examples/polar_demo.cpp examples/patch_grid.toml examples/dipole_line.toml
              examples/dipole_line_positions.csv
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES docs/mcarray.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# One manual page per program, each from docs/man.1.in.
set(DOCDIR ${CMAKE_INSTALL_FULL_DOCDIR})
function(mc_man_page prog summary element quantity csv_pol csv_columns progress listing more)
  set(PROG ${prog})
  string(TOUPPER ${prog} PROG_UPPER)
  set(PROG_SUMMARY "${summary}")
  set(PROG_ELEMENT "${element}")
  set(PROG_QUANTITY "${quantity}")
  set(PROG_CSV_POL "${csv_pol}")
  set(PROG_CSV_COLUMNS "${csv_columns}")
  set(PROG_PROGRESS "${progress}")
  set(PROG_LISTING "${listing}")
  set(PROG_FILES_MORE "${more}")
  configure_file(${PROJECT_SOURCE_DIR}/docs/man.1.in ${PROJECT_BINARY_DIR}/man/${prog}.1 @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/man/${prog}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

set(MC_PATCH_CSV "re_y21_y11 and im_y21_y11 (the normalised mutual admittance Y21/Y11)")
set(MC_PATCH_QUANTITY "normalised mutual admittance Y21/Y11")
set(MC_SWEEPS "sweeps of more than about a second")
mc_man_page(mcvee "mutual coupling between two identical Vee dipoles"
  "Vee dipoles (thin wires whose two arms are tilted down from the feed by the same angle), in free space or over a ground plane,"
  "mutual impedance Z21 normalised to the self resistance R11 and the input impedance of one dipole with the other terminated in the conjugate of its self impedance"
  "" "re_z21_r11 and im_z21_r11 (Z21/R11), re_zin_ohm and im_zin_ohm (the input impedance in ohms)"
  "the set-up of the self impedances, and ${MC_SWEEPS}" "mcvee.out"
  "\n.TP\n.B mcvee.cur\nThe current table of the dipoles (76-byte records); it stays after the run.")
mc_man_page(mcrect "mutual coupling between two identical rectangular microstrip patches"
  "rectangular microstrip patches" "${MC_PATCH_QUANTITY}" "polarization, " "${MC_PATCH_CSV}"
  "${MC_SWEEPS}" "mcrect.out" "")
mc_man_page(mcsqr "mutual coupling between two identical square microstrip patches"
  "square microstrip patches" "${MC_PATCH_QUANTITY}" "polarization, " "${MC_PATCH_CSV}"
  "${MC_SWEEPS}" "mcsqr.out" "")
mc_man_page(mccirc "mutual coupling between two identical circular microstrip patches"
  "circular microstrip patches" "${MC_PATCH_QUANTITY}" "polarization, " "${MC_PATCH_CSV}"
  "${MC_SWEEPS}" "mccirc.out" "")

set(CPACK_PACKAGE_NAME mutual-coupling)
set(CPACK_PACKAGE_VENDOR "Mutual coupling suite")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Mutual coupling of Vee dipoles and microstrip patches, with HP-GL and SVG plots")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Four console programs for antenna engineers: mcvee (Vee dipoles), mcrect, mcsqr and
mccirc (rectangular, square and circular microstrip patches) compute the mutual
coupling of two identical elements over a sweep of separations, list it and plot it.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Mutual coupling suite maintainers")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the programs link, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
