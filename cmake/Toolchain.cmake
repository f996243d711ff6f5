# Compiler launcher, warnings and sanitizers shared by every target.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

add_library(talvenor_options INTERFACE)

# The program and every test program link against the same large libraries;
# lld links each of them three to four times faster than the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld TALVENOR_HAVE_LLD)
if(TALVENOR_HAVE_LLD)
  target_link_options(talvenor_options INTERFACE -fuse-ld=lld)
endif()
target_compile_options(talvenor_options INTERFACE
  -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Woverloaded-virtual
  -Wno-missing-field-initializers)
# Clang has no warning for a local shadowing only another local; the GCC
# builds (the program's and the benchmarks') keep that check. Clang stamps
# its precompiled headers with their time unless told not to, and the
# compiler cache then refuses every object that uses one.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(talvenor_options INTERFACE -Wshadow=local)
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  target_compile_options(talvenor_options INTERFACE "SHELL:-Xclang -fno-pch-timestamp")
endif()
# Qt's moc output and our own code are built with the same definitions, so a
# stray implicit QString conversion is caught everywhere.
target_compile_definitions(talvenor_options INTERFACE
  QT_NO_FOREACH QT_NO_KEYWORDS
  TALVENOR_VERSION="${TALVENOR_VERSION_TEXT}")

if(TALVENOR_SANITIZE)
  target_compile_options(talvenor_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(talvenor_options INTERFACE -fsanitize=address,undefined)
  # Clang puts its sanitizer runtime only into programs, so each shared
  # library would name its checks as undefined and fail the link's -z defs;
  # the shared runtime serves the libraries and the programs alike.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-x86_64.so
      OUTPUT_VARIABLE _asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(_asan_dir "${_asan_runtime}" DIRECTORY)
    target_link_options(talvenor_options INTERFACE -shared-libsan "LINKER:-rpath,${_asan_dir}")
  endif()
endif()

# The threads of the execution log's writer, checked apart: ThreadSanitizer
# and AddressSanitizer cannot share a program.
if(TALVENOR_TSAN)
  if(TALVENOR_SANITIZE)
    message(FATAL_ERROR "TALVENOR_TSAN and TALVENOR_SANITIZE exclude each other")
  endif()
  target_compile_options(talvenor_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(talvenor_options INTERFACE -fsanitize=thread)
endif()

# Each subsystem is a logic library over the folder minus its ui/ subfolder
# and, when it has windows, a ui library over ui/. Sources are picked up by
# folder so that adding a class never means editing a list in two places.
#
# A logic library links Qt Core and the database libraries only. Its include
# path carries no Qt Widgets or Qt Gui headers, so a widget included in a
# logic folder does not build: the layer is kept by the compiler, not by
# discipline.
function(_talvenor_sources out dir)
  get_filename_component(dir ${dir} ABSOLUTE)
  file(GLOB_RECURSE _all CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(_picked)
  foreach(_f IN LISTS _all)
    file(RELATIVE_PATH _rel ${dir} ${_f})
    if(_rel MATCHES "(^|/)ui/")
      continue()
    endif()
    # A subfolder with a CMakeLists.txt of its own is a library of its own.
    get_filename_component(_sub ${_f} DIRECTORY)
    set(_own FALSE)
    while(NOT _sub STREQUAL dir)
      if(EXISTS ${_sub}/CMakeLists.txt)
        set(_own TRUE)
        break()
      endif()
      get_filename_component(_sub ${_sub} DIRECTORY)
    endwhile()
    if(NOT _own)
      list(APPEND _picked ${_f})
    endif()
  endforeach()
  set(${out} ${_picked} PARENT_SCOPE)
endfunction()

function(_talvenor_add name sources)
  if(TALVENOR_SHARED_LIBS)
    add_library(${name} SHARED ${sources})
    # The compile line stays the static library's (no export define, and
    # -fPIC only as Qt asks for it of everything), so the compiler cache and
    # the precompiled header serve both kinds of build.
    set_target_properties(${name} PROPERTIES DEFINE_SYMBOL "" POSITION_INDEPENDENT_CODE OFF)
    # Every symbol a library uses comes from itself or from what it links:
    # a logic library reaching a widget fails here, as it does statically.
    target_link_options(${name} PRIVATE -Wl,-z,defs)
  else()
    add_library(${name} STATIC ${sources})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC talvenor_options ${ARGN})
  target_precompile_headers(${name} REUSE_FROM talvenor_pch)
  # A library's sources are compiled eight to a unit: each unit pays once for
  # the headers and the sanitizers' instrumentation of their inline code,
  # which halves the libraries' build. Names in a source's unnamed namespace
  # must therefore be unique within its library.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  # In a unit a source is no longer the main file, and GCC then warns about a
  # class of the source whose members use its unnamed namespace.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# talvenor_logic_library(name dir deps...): the folder minus ui/.
function(talvenor_logic_library name dir)
  _talvenor_sources(_sources ${dir})
  _talvenor_add(${name} "${_sources}" ${ARGN})
  # Nothing in a logic library may reach Widgets or Gui, even through a
  # dependency that links them.
  get_target_property(_deps ${name} LINK_LIBRARIES)
  foreach(_d IN LISTS _deps)
    if(_d MATCHES "Qt6::(Widgets|Gui|PrintSupport|Multimedia)")
      message(FATAL_ERROR "${name} is a logic library and must not link ${_d}")
    endif()
  endforeach()
endfunction()

# talvenor_ui_library(name dir deps...): every source under dir.
function(talvenor_ui_library name dir)
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  _talvenor_add(${name} "${_sources}" ${ARGN})
endfunction()
