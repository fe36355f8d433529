# The build options that the program's build and the fuzz targets' build both take,
# so that CI turns on the same thing in both.

option(QLMR_WERROR "Treat compiler warnings as errors (CI turns this on)" OFF)
# Every target defined after this file is included takes it.
if(QLMR_WERROR)
  set(CMAKE_COMPILE_WARNING_AS_ERROR ON)
endif()

# The scanner's plain path alone, without its SSE2 whole-word step, so that a build
# for x86_64 can test what other machines run.
option(QLMR_PLAIN_SCANNER "Build the scanner without its SSE2 whole-word step" OFF)
if(QLMR_PLAIN_SCANNER)
  add_compile_definitions(QLMR_PLAIN_SCANNER)
endif()
