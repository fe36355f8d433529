# The document reader, qlmr-read, installed beside qlmr: it holds the libraries that
# --documents needs, so that qlmr itself links none of them. Without them qlmr and
# its tests build as before, and --documents says that the reader is not installed.

find_package(PkgConfig QUIET)
set(QLMR_DOCUMENT_MODULES libarchive poppler-cpp libxml-2.0 libseccomp)
set(QLMR_DOCUMENTS OFF)
if(PkgConfig_FOUND)
  pkg_check_modules(QLMR_DOCUMENT_LIBRARIES QUIET IMPORTED_TARGET ${QLMR_DOCUMENT_MODULES})
  if(QLMR_DOCUMENT_LIBRARIES_FOUND)
    set(QLMR_DOCUMENTS ON)
  endif()
endif()

if(NOT QLMR_DOCUMENTS)
  message(STATUS "libarchive, poppler-cpp, libxml2 or libseccomp not found: qlmr-read and "
                 "--documents are left out (install libarchive-dev libpoppler-cpp-dev "
                 "libxml2-dev libseccomp-dev, or run .ci/dependencies.sh build)")
  return()
endif()

file(GLOB QLMR_DOCUMENT_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/documents/*.cc)
list(REMOVE_ITEM QLMR_DOCUMENT_SOURCES ${PROJECT_SOURCE_DIR}/src/documents/reader_main.cc)
add_library(qlmr_documents STATIC ${QLMR_DOCUMENT_SOURCES})
target_include_directories(qlmr_documents PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(qlmr_documents PUBLIC PkgConfig::QLMR_DOCUMENT_LIBRARIES)

add_executable(qlmr-read ${PROJECT_SOURCE_DIR}/src/documents/reader_main.cc)
target_link_libraries(qlmr-read PRIVATE qlmr_documents)
