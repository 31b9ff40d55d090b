# `cmake --install build --prefix P` puts each build's drawer (the executable with images/ and
# Catalogs/) under P/lib/quillax, a launcher P/bin/quillax for the reference build, and the
# desktop entry and icon under P/share. The program keeps its own files in its drawer, so a
# per-user prefix (~/.local) is where it can write them.
include(GNUInstallDirs)
set(QX_INSTALL_DRAWERS lib/quillax)
foreach(sys MOS OS4 AROS)
  install(TARGETS Quillax_${sys} RUNTIME DESTINATION ${QX_INSTALL_DRAWERS}/Quillax_${sys})
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/images/ DESTINATION ${QX_INSTALL_DRAWERS}/Quillax_${sys}/images
          PATTERN ".keep" EXCLUDE)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/Catalogs/ DESTINATION ${QX_INSTALL_DRAWERS}/Quillax_${sys}/Catalogs
          FILES_MATCHING PATTERN "*.catalog")
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/images/quillax.svg DESTINATION share/icons/hicolor/scalable/apps)

# The launcher is a link into the reference build's drawer (the program finds its drawer
# through the link). The entry names the installed places by their absolute paths, which are
# known only when installing (the prefix may be given then).
install(CODE [[
  set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  file(MAKE_DIRECTORY "${root}/bin")
  file(REMOVE "${root}/bin/quillax")
  file(CREATE_LINK ../lib/quillax/Quillax_MOS/Quillax_MOS "${root}/bin/quillax" SYMBOLIC)
  message(STATUS "Installing: ${root}/bin/quillax")
]])
install(CODE "set(QX_DESKTOP_SOURCE \"${CMAKE_SOURCE_DIR}/quillax.desktop\")")
install(CODE [[
  set(prefix "${CMAKE_INSTALL_PREFIX}")
  set(root "$ENV{DESTDIR}${prefix}")
  # Quoted as the entry format asks: inside the quotes '"', '`', '$' and '\' take a backslash,
  # and each backslash is doubled once more for the file's string escapes.
  string(REPLACE "\\" "\\\\\\\\" quoted "${prefix}/bin/quillax")
  string(REGEX REPLACE "([\"`$])" "\\\\\\\\\\1" quoted "${quoted}")
  file(READ "${QX_DESKTOP_SOURCE}" entry)
  # Marks first, then the paths put in literally (a regular expression would take their
  # backslashes for its own).
  string(REGEX REPLACE "\nExec=[^\n]*" "\nExec=@EXEC@" entry "${entry}")
  string(REGEX REPLACE "\nTryExec=[^\n]*" "\nTryExec=@TRYEXEC@" entry "${entry}")
  string(REGEX REPLACE "\nIcon=[^\n]*" "\nIcon=@ICON@" entry "${entry}")
  string(REPLACE "@EXEC@" "\"${quoted}\" --wb %F" entry "${entry}")
  string(REPLACE "@TRYEXEC@" "${prefix}/bin/quillax" entry "${entry}")
  string(REPLACE "@ICON@" "${prefix}/share/icons/hicolor/scalable/apps/quillax.svg" entry "${entry}")
  file(MAKE_DIRECTORY "${root}/share/applications")
  file(WRITE "${root}/share/applications/quillax.desktop" "${entry}")
  message(STATUS "Installing: ${root}/share/applications/quillax.desktop")
]])
