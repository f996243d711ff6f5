# Compiler launcher, warnings and sanitizers shared by every target.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

add_library(talvenor_options INTERFACE)
target_compile_options(talvenor_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Woverloaded-virtual
  -Wno-missing-field-initializers)
# Qt's moc output and our own code are built with the same definitions, so a
# stray implicit QString conversion is caught everywhere.
target_compile_definitions(talvenor_options INTERFACE
  QT_NO_FOREACH QT_NO_KEYWORDS
  TALVENOR_VERSION="${TALVENOR_VERSION_TEXT}"
  TALVENOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

if(TALVENOR_SANITIZE)
  target_compile_options(talvenor_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(talvenor_options INTERFACE -fsanitize=address,undefined)
endif()

# One library per subsystem; sources are picked up by folder so that adding a
# class never means editing a list in two places.
function(talvenor_library name dir)
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT _sources)
    # A subsystem whose first classes have not landed yet still exists as a
    # target, so the dependency chain between subsystems is fixed from the start.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE talvenor_options ${ARGN})
    return()
  endif()
  add_library(${name} STATIC ${_sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC talvenor_options ${ARGN})
  target_precompile_headers(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src/common/Precompiled.h)
endfunction()
