# qz_subdirectorios(): adds every direct subfolder that has a CMakeLists.txt,
# in name order, so that new parts of the tree need no edit of their parent.
macro(qz_subdirectorios)
  file(GLOB _qz_hijos LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _qz_hijos)
  foreach(_qz_hijo ${_qz_hijos})
    if(IS_DIRECTORY ${_qz_hijo} AND EXISTS ${_qz_hijo}/CMakeLists.txt)
      add_subdirectory(${_qz_hijo})
    endif()
  endforeach()
endmacro()
