# House compile rules and the helpers every CMakeLists uses.

# Narrow strings are cp1252 bytes in memory, exactly as in the files: the
# Spanish literals of the sources are converted when compiled.
set(QZ_CHARSET_FLAGS -finput-charset=UTF-8 -fexec-charset=CP1252)
set(QZ_WARNINGS -Wall -Wextra)
# CI builds Release with warnings as errors, so that the build stays clean.
option(QZ_WERROR "Treat compiler warnings as errors" OFF)
if(QZ_WERROR)
  list(APPEND QZ_WARNINGS -Werror)
endif()

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(FATAL_ERROR "QuillexQZ needs GCC: only it converts string literals to cp1252 (-fexec-charset)")
endif()

add_library(qz_opciones INTERFACE)
target_compile_options(qz_opciones INTERFACE ${QZ_CHARSET_FLAGS} ${QZ_WARNINGS})
target_compile_definitions(qz_opciones INTERFACE _FILE_OFFSET_BITS=64)
if(QZ_SANITIZE)
  target_compile_options(qz_opciones INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(qz_opciones INTERFACE -fsanitize=address,undefined)
endif()

# qz_biblioteca(NAME SHARED|STATIC SOURCES ... [LINKS ...])
function(qz_biblioteca nombre tipo)
  cmake_parse_arguments(A "" "" "SOURCES;LINKS;PUBLIC_LINKS" ${ARGN})
  add_library(${nombre} ${tipo} ${A_SOURCES})
  target_link_libraries(${nombre} PUBLIC qz_opciones ${A_PUBLIC_LINKS} PRIVATE ${A_LINKS})
  # The shared libraries are a component of their own too: make install
  # lays them out, with the installation's judge, where the readers of
  # what it installs run that judge before anything is installed.
  if(tipo STREQUAL "SHARED")
    install(TARGETS ${nombre} LIBRARY DESTINATION lib COMPONENT bibliotecas)
  endif()
endfunction()

# qz_programa(NAME SOURCES ... [LINKS ...] [COMPONENTE NAME]): one
# deliverable program (in the install component NAME, when given).
function(qz_programa nombre)
  cmake_parse_arguments(A "" "COMPONENTE" "SOURCES;LINKS" ${ARGN})
  add_executable(${nombre} ${A_SOURCES})
  target_link_libraries(${nombre} PRIVATE qz_opciones ${A_LINKS})
  if(A_COMPONENTE)
    install(TARGETS ${nombre} RUNTIME DESTINATION . COMPONENT ${A_COMPONENTE})
  else()
    install(TARGETS ${nombre} RUNTIME DESTINATION .)
  endif()
endfunction()

# Libraries several parts of the tree use.
find_package(OpenSSL 3 REQUIRED)
find_package(Threads REQUIRED)
include(${CMAKE_CURRENT_LIST_DIR}/QzSubdirs.cmake)

# The GUI programs: Qt 6 Widgets (print support for the document viewer,
# QTest for the GUI tests, Concurrent for UserQZ's mail worker). Their targets turn on AUTOMOC themselves.
find_package(Qt6 6.2 REQUIRED COMPONENTS Widgets PrintSupport Test Concurrent)
find_package(PkgConfig REQUIRED)
pkg_check_modules(POPPLER_QT6 REQUIRED IMPORTED_TARGET GLOBAL poppler-qt6)
