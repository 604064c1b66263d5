# Build settings every target of the suite takes, and the way a library is
# declared: it lists its sources, names the libraries it builds on, and shows
# its consumers its own folder only, so that an include against the layering
# fails to build.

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

# mc_expose(<target> <folder>): consumers of <target> find the headers of
# <folder> (a path below the source tree) under that same path, and no other
# folder of the tree through it.
function(mc_expose target folder)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} INTERFACE ${root})
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} PRIVATE ${root})
  endif()
endfunction()

# mc_library(<target> FOLDER <folder> SOURCES <files...> [DEPS <targets...>])
# A static library of the files of <folder>, on top of DEPS.
function(mc_library target)
  cmake_parse_arguments(ARG "" "FOLDER" "SOURCES;DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE mc_flags)
  mc_expose(${target} ${ARG_FOLDER})
endfunction()

# mc_program(<target> SOURCES <files...> DEPS <targets...>)
function(mc_program target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} mc_flags)
endfunction()
