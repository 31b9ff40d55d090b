# The program: its classes are built once into qx_program and linked into the three
# executables, each of which only fixes the system it runs as.
set(QX_PROGRAM_DIRS core workspace bars prefs dock)
set(program_srcs)
foreach(d ${QX_PROGRAM_DIRS})
  file(GLOB s CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${d}/*.cpp)
  list(APPEND program_srcs ${s})
endforeach()
list(FILTER program_srcs EXCLUDE REGEX "/core/entry_[A-Za-z0-9]+\\.cpp$")
if(NOT program_srcs)
  return()
endif()
add_library(qx_program STATIC ${program_srcs})
target_include_directories(qx_program PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/platform)
target_link_libraries(qx_program PUBLIC qx_platform)

# Each build gets a runnable drawer: the executable with images/ and Catalogs/ beside it
# (only the built catalogs, not their text lists).
file(GLOB_RECURSE catalog_files CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/Catalogs
     ${CMAKE_SOURCE_DIR}/Catalogs/*.catalog)
file(GLOB image_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/images/*)
foreach(sys MOS OS4 AROS)
  set(drawer ${CMAKE_BINARY_DIR}/Quillax_${sys})
  string(TOLOWER ${sys} lower)
  add_executable(Quillax_${sys} ${CMAKE_SOURCE_DIR}/core/entry_${lower}.cpp)
  target_link_libraries(Quillax_${sys} PRIVATE qx_program)
  set_target_properties(Quillax_${sys} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${drawer})
  # The pictures are copied whenever one of them changes, not only when the program relinks.
  add_custom_command(OUTPUT ${drawer}/images/.copied
    COMMAND ${CMAKE_COMMAND} -E make_directory ${drawer}/images
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/images ${drawer}/images
    COMMAND ${CMAKE_COMMAND} -E touch ${drawer}/images/.copied
    DEPENDS ${image_files}
    VERBATIM)
  add_custom_target(Quillax_${sys}_images DEPENDS ${drawer}/images/.copied)
  add_dependencies(Quillax_${sys} Quillax_${sys}_images)
  add_custom_command(TARGET Quillax_${sys} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${drawer}/Catalogs
    VERBATIM)
  foreach(c ${catalog_files})
    get_filename_component(cdir ${c} DIRECTORY)
    add_custom_command(TARGET Quillax_${sys} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory ${drawer}/Catalogs/${cdir}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/Catalogs/${c} ${drawer}/Catalogs/${c}
      VERBATIM)
  endforeach()
endforeach()
include(cmake/install.cmake)
