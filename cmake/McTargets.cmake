# Build settings every target of the suite takes, and the way a library is
# declared: it lists its sources, names the libraries it builds on, and shows
# its consumers only the headers it lists as public, so that an include
# against the layering fails to build.

add_library(mc_flags INTERFACE)
# Results must not depend on the compiler or the CPU: no contraction into
# fused multiply-adds, no fast-math.
target_compile_options(mc_flags INTERFACE -Wall -Wextra -Wpedantic -ffp-contract=off)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # Complex products and quotients by the plain rules, as the element models
  # were written for, without the C99 recovery calls (GCC only).
  target_compile_options(mc_flags INTERFACE -fcx-fortran-rules)
endif()
if(MC_WERROR)
  target_compile_options(mc_flags INTERFACE -Werror)
endif()
if(MC_SANITIZE)
  target_compile_options(mc_flags INTERFACE -fsanitize=address,undefined
                         -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(mc_flags INTERFACE -fsanitize=address,undefined)
endif()
if(MC_TSAN)
  target_compile_options(mc_flags INTERFACE -fsanitize=thread)
  target_link_options(mc_flags INTERFACE -fsanitize=thread)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND (MC_SANITIZE OR MC_TSAN))
  # The sanitizers' instrumentation makes GCC 12 report maybe-uninitialized
  # values inside the standard library's own headers, and warn that TSan
  # does not see atomic_thread_fence; the plain build keeps the warnings.
  target_compile_options(mc_flags INTERFACE -Wno-maybe-uninitialized
                         $<$<BOOL:${MC_TSAN}>:-Wno-tsan>)
endif()

# mc_expose(<target> <folder> <prefix> <headers...>): consumers of <target>
# find the listed headers of <folder> (a path below the source tree) as
# <prefix>/<header>, and nothing else of the tree through it; the target's
# own sources find every file of its folder under that prefix.
function(mc_expose target folder prefix)
  set(public ${PROJECT_BINARY_DIR}/include/${target})
  # Made afresh each time, so that a header taken off the list is gone.
  file(REMOVE_RECURSE ${public})
  file(MAKE_DIRECTORY ${public})
  foreach(header ${ARGN})
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${folder}/${header})
      message(FATAL_ERROR "${target}: no header ${folder}/${header}")
    endif()
    get_filename_component(parent ${public}/${prefix}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder}/${header} ${public}/${prefix}/${header}
         SYMBOLIC)
  endforeach()
  target_include_directories(${target} INTERFACE ${public})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  set(private ${PROJECT_BINARY_DIR}/include-private/${target})
  set(link ${private}/${prefix})
  # The link to the folder is replaced, never removed with what it points to.
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} old)
    if(NOT old STREQUAL "${PROJECT_SOURCE_DIR}/${folder}")
      file(REMOVE ${link})
    endif()
  endif()
  if(NOT EXISTS ${link})
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${link} SYMBOLIC)
  endif()
  target_include_directories(${target} PRIVATE ${private})
endfunction()

# mc_library(<target> FOLDER <folder> [PREFIX <prefix>] SOURCES <files...>
#            HEADERS <files...> [DEPS <targets...>])
# A static library of the files of <folder>, on top of DEPS. Its consumers
# include its HEADERS, its public interface, as "<prefix>/<header>" (the
# prefix is the folder unless given); the rest of the folder is private.
function(mc_library target)
  cmake_parse_arguments(ARG "" "FOLDER;PREFIX" "SOURCES;HEADERS;DEPS" ${ARGN})
  if(NOT ARG_PREFIX)
    set(ARG_PREFIX ${ARG_FOLDER})
  endif()
  add_library(${target} STATIC ${ARG_SOURCES})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE mc_flags)
  mc_expose(${target} ${ARG_FOLDER} ${ARG_PREFIX} ${ARG_HEADERS})
endfunction()

# mc_program(<target> SOURCES <files...> DEPS <targets...> [DIRECTORY <dir>])
# An executable, written into <dir> when given (the folder of its
# CMakeLists.txt in the build tree otherwise).
function(mc_program target)
  cmake_parse_arguments(ARG "" "DIRECTORY" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} mc_flags)
  if(ARG_DIRECTORY)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ARG_DIRECTORY})
  endif()
endfunction()
