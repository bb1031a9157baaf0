# Library helpers. Headers are included relative to the repository root, so
# the root is the public include directory of every library.

# quen_add_library_from(NAME "SOURCES" [DEPS...]) builds the static library
# NAME from the given sources.
function(quen_add_library_from name sources)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# quen_add_library(NAME [DEPS...]) builds NAME from every .cpp file of the
# calling folder.
function(quen_add_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  quen_add_library_from(${name} "${sources}" ${ARGN})
endfunction()
