# The Windows package: cpack -G ZIP in the build tree makes kestravo-VERSION-win64.zip,
# whose files sit at its top, so that unzipped into C:\BBS\kestravo, as its README says,
# the program is C:\BBS\kestravo\kestravo.exe: the program, a README for Windows, the
# manual and the licence as text with CR LF line ends, the example BBS directory and an
# example Task Scheduler task.
set(KESTRAVO_WINDOWS_TEXT ${CMAKE_BINARY_DIR}/windows-text)

configure_file(man/kestravo.1.in ${CMAKE_BINARY_DIR}/kestravo.1 @ONLY)
set(texts)
foreach(doc contrib/windows/README.txt LICENSE contrib/windows/kestravo-task.xml)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${doc})
    get_filename_component(stem ${doc} NAME_WE)
    get_filename_component(extension ${doc} LAST_EXT)
    # Notepad opens .txt files; the task stays .xml for schtasks.
    set(name ${stem}.txt)
    if(extension STREQUAL ".xml")
      set(name ${stem}.xml)
    endif()
    add_custom_command(OUTPUT ${KESTRAVO_WINDOWS_TEXT}/${name}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${KESTRAVO_WINDOWS_TEXT}
                       COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_CURRENT_SOURCE_DIR}/${doc}
                               -DOUT=${KESTRAVO_WINDOWS_TEXT}/${name} -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/crlf.cmake
                       DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${doc} VERBATIM)
    list(APPEND texts ${KESTRAVO_WINDOWS_TEXT}/${name})
  endif()
endforeach()

# The manual page as plain text (no bold or underline by overstriking), for Notepad, its
# tables laid out by tbl (-t).
find_program(KESTRAVO_GROFF groff)
if(KESTRAVO_GROFF)
  add_custom_command(OUTPUT ${KESTRAVO_WINDOWS_TEXT}/kestravo-manual.txt
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${KESTRAVO_WINDOWS_TEXT}
                     COMMAND ${KESTRAVO_GROFF} -t -man -Tutf8 -P-c -P-b -P-u ${CMAKE_BINARY_DIR}/kestravo.1
                             > ${KESTRAVO_WINDOWS_TEXT}/kestravo-manual.lf
                     COMMAND ${CMAKE_COMMAND} -DIN=${KESTRAVO_WINDOWS_TEXT}/kestravo-manual.lf
                             -DOUT=${KESTRAVO_WINDOWS_TEXT}/kestravo-manual.txt
                             -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/crlf.cmake
                     DEPENDS ${CMAKE_BINARY_DIR}/kestravo.1 VERBATIM)
  list(APPEND texts ${KESTRAVO_WINDOWS_TEXT}/kestravo-manual.txt)
else()
  message(WARNING "groff not found: the ZIP will have no manual as text")
endif()
add_custom_target(kestravo_windows_texts ALL DEPENDS ${texts})

install(TARGETS kestravo RUNTIME DESTINATION .)
install(FILES ${texts} DESTINATION .)
install(DIRECTORY example DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME kestravo)
set(CPACK_PACKAGE_VENDOR "the kestravo developers")
set(CPACK_PACKAGE_FILE_NAME kestravo-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)
