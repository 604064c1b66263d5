# Run by cpack once it has installed the package's files, before it builds
# the package: the Debian changelog of this packaging, compressed as
# changelog.Debian.gz beside the copyright. Its date is SOURCE_DATE_EPOCH
# when that is set, so that a rebuild can be the same to the byte.
string(TIMESTAMP mc_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(mc_version "${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
set(mc_docdir "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_MC_DOCDIR}")
if(NOT IS_DIRECTORY "${mc_docdir}")
  message(FATAL_ERROR "The package's documentation folder ${mc_docdir} is missing")
endif()
file(WRITE "${mc_docdir}/changelog.Debian"
"${CPACK_PACKAGE_NAME} (${mc_version}) unstable; urgency=medium

  * The mutual coupling suite ${CPACK_PACKAGE_VERSION}, packaged from its sources.

 -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${mc_date}
")
execute_process(COMMAND gzip -9 -n -f "${mc_docdir}/changelog.Debian" RESULT_VARIABLE mc_status)
if(NOT mc_status EQUAL 0)
  message(FATAL_ERROR "gzip of the changelog failed: ${mc_status}")
endif()
