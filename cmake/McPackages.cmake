# mc_require_package(<Package> <Debian packages> [find_package arguments...])
# Finds a package the build cannot do without, and fails the configure with
# the Debian packages to install when it is missing (scripts/setup.sh
# installs them all).
macro(mc_require_package name debian)
  find_package(${name} ${ARGN} QUIET)
  if(NOT ${name}_FOUND)
    message(FATAL_ERROR "${name} not found. On Debian: apt-get install ${debian} "
                        "(scripts/setup.sh installs every package the suite uses)")
  endif()
endmacro()

# mc_require_pkg_config(<prefix> <module> <Debian packages>)
# The same for a library that pkg-config finds: an imported target
# PkgConfig::<prefix>.
macro(mc_require_pkg_config prefix module debian)
  mc_require_package(PkgConfig pkgconf)
  pkg_check_modules(${prefix} QUIET IMPORTED_TARGET ${module})
  if(NOT ${prefix}_FOUND)
    message(FATAL_ERROR "${module} not found by pkg-config. On Debian: apt-get install ${debian} "
                        "(scripts/setup.sh installs every package the suite uses)")
  endif()
endmacro()
