# Run by cmake --install and by cpack, once for each file of
# mc_install_configured (cmake/McInstall.cmake): writes MC_FILE with the
# paths of this install in it, compressed if MC_GZIP, and installs it into
# MC_DESTINATION. Each run writes into a folder of its own, so that
# installs running at the same time do not share a file.
if(IS_ABSOLUTE "${MC_DOCDIR}")
  set(mc_docdir "${MC_DOCDIR}")
else()
  set(mc_docdir "${CMAKE_INSTALL_PREFIX}/${MC_DOCDIR}")
endif()
set(mc_prefix "${CMAKE_INSTALL_PREFIX}")
if(MC_ROFF)
  # In roff a backslash starts an escape, and "\-" is the minus sign that a
  # path typed from the page needs.
  foreach(var mc_docdir mc_prefix)
    string(REPLACE "\\" "\\e" ${var} "${${var}}")
    string(REPLACE "-" "\\-" ${var} "${${var}}")
  endforeach()
endif()
file(READ "${MC_FILE}" mc_text)
string(REPLACE "@INSTALL_PREFIX@" "${mc_prefix}" mc_text "${mc_text}")
string(REPLACE "@DOCDIR@" "${mc_docdir}" mc_text "${mc_text}")

string(RANDOM LENGTH 16 mc_run)
set(mc_dir "${MC_STAGING}/${mc_run}")
get_filename_component(mc_name "${MC_FILE}" NAME)
file(WRITE "${mc_dir}/${mc_name}" "${mc_text}")
set(mc_out "${mc_dir}/${mc_name}")
if(MC_GZIP)
  find_program(MC_GZIP_PROGRAM gzip)
  if(NOT MC_GZIP_PROGRAM)
    message(FATAL_ERROR "gzip not found: the manual pages are installed compressed")
  endif()
  # -n: no name and no time stamp in the file, so that two installs agree.
  execute_process(COMMAND ${MC_GZIP_PROGRAM} -9 -n -f "${mc_out}" RESULT_VARIABLE mc_status)
  if(NOT mc_status EQUAL 0)
    message(FATAL_ERROR "gzip ${mc_out} failed: ${mc_status}")
  endif()
  set(mc_out "${mc_out}.gz")
endif()
if(IS_ABSOLUTE "${MC_DESTINATION}")
  set(mc_destination "${MC_DESTINATION}")
else()
  set(mc_destination "${CMAKE_INSTALL_PREFIX}/${MC_DESTINATION}")
endif()
file(INSTALL DESTINATION "${mc_destination}" TYPE FILE FILES "${mc_out}")
file(REMOVE_RECURSE "${mc_dir}")
