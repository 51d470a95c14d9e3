# Installing the suite under any prefix, and its Debian package.
#
#   P/bin                      `suite`, the one command on the PATH (the programs run as `suite NAME`)
#   P/lib/suite                each program's own executable, out of the PATH
#   P/share/suite              the samples that `suite` copies into a person's Suite folder (found
#                              beside bin/, see platform/files/paths.h)
#   P/share/man/man1           suite.1, the one page
#   P/share/applications       one desktop entry: the launcher
#   P/share/metainfo           the launcher's AppStream entry, from which software centres list it
#   P/share/icons/hicolor      the icon in the theme's sizes
#   P/share/doc/suite          README, copyright (which holds the licence) and changelog
#   P/share/lintian/overrides  the package's answers to lintian's false positives
include(GNUInstallDirs)

# The samples, also copied into the build folder's share/suite, where the build's own programs and
# tests find them the same way.
set(SUITE_SAMPLES_DIR ${CMAKE_SOURCE_DIR}/samples)
file(GLOB_RECURSE sample_files CONFIGURE_DEPENDS ${SUITE_SAMPLES_DIR}/*)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/share/suite/.copied
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/share/suite
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/share/suite
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${SUITE_SAMPLES_DIR} ${CMAKE_BINARY_DIR}/share/suite
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/share/suite/.copied
  DEPENDS ${sample_files}
  COMMENT "Copying the sample files into share/suite")
add_custom_target(shared_files ALL DEPENDS ${CMAKE_BINARY_DIR}/share/suite/.copied)
add_dependencies(platform shared_files)
install(DIRECTORY ${SUITE_SAMPLES_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/suite)

# The suite command on the PATH, and every deliverable the build has registered in the package's
# own folder, where its generic name (hangman, melody, ...) shadows no other package's command. The
# tour of the console (demo) is a test program: `suite demo` runs it, and it has no executable there.
set(SUITE_NOT_INSTALLED demo)
get_property(program_entries GLOBAL PROPERTY SUITE_PROGRAMS)
set(SUITE_DELIVERABLES "")
foreach(entry ${program_entries})
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  if(TARGET ${name} AND NOT name IN_LIST SUITE_NOT_INSTALLED)
    install(TARGETS ${name} RUNTIME DESTINATION lib/suite)
    list(APPEND SUITE_DELIVERABLES ${name})
  endif()
endforeach()
install(TARGETS suite RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# A stripped install (the package's) is stripped as Debian strips: the compilers' .comment and the
# .note sections go with the symbols (a build ID, in .note.gnu.build-id, stays).
set(installed_binaries ${CMAKE_INSTALL_BINDIR}/suite)
foreach(name ${SUITE_DELIVERABLES})
  list(APPEND installed_binaries lib/suite/${name})
endforeach()
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(binary ${installed_binaries})
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${binary}\" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")

# The man page, compressed as Debian keeps them: `man suite` tells of every program.
set(man_gz ${CMAKE_BINARY_DIR}/man/suite.1.gz)
add_custom_command(
  OUTPUT ${man_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
  COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/doc/suite.1 > ${man_gz}
  DEPENDS ${CMAKE_SOURCE_DIR}/doc/suite.1
  COMMENT "Compressing the man page")
add_custom_target(man_page ALL DEPENDS ${man_gz})
install(FILES ${man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The launcher's desktop entry and the window's icon (data/suite-icon.png) in every size of the
# hicolor theme.
set(SUITE_ICON_SIZES 16 22 24 32 48 64 128 256)
add_executable(iconsizes tools/iconsizes/iconsizes.cpp)
target_link_libraries(iconsizes PRIVATE PkgConfig::CAIRO)
set_target_properties(iconsizes PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(icon_outputs "")
foreach(size ${SUITE_ICON_SIZES})
  list(APPEND icon_outputs ${CMAKE_BINARY_DIR}/icons/${size}x${size}/suite.png)
endforeach()
add_custom_command(
  OUTPUT ${icon_outputs}
  COMMAND ${CMAKE_COMMAND} -E env LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp
          $<TARGET_FILE:iconsizes> ${CMAKE_SOURCE_DIR}/data/suite-icon.png ${CMAKE_BINARY_DIR}/icons ${SUITE_ICON_SIZES}
  DEPENDS iconsizes ${CMAKE_SOURCE_DIR}/data/suite-icon.png
  COMMENT "Sizing the icon")
add_custom_target(icons ALL DEPENDS ${icon_outputs})
foreach(size ${SUITE_ICON_SIZES})
  install(FILES ${CMAKE_BINARY_DIR}/icons/${size}x${size}/suite.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/data/suite.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The AppStream entry, its screenshot the launcher's list (doc/launcher.png) at the suite's home
# page. Named for the component it describes, whose launchable is the desktop entry above.
set(SUITE_HOMEPAGE "https://suite.example.org/" CACHE STRING "The suite's home page, where its screenshot is")
set(SUITE_APPSTREAM_ID org.example.suite)
# The release's date is the changelog's latest entry's.
file(READ ${CMAKE_SOURCE_DIR}/data/changelog changelog_text)
string(REGEX MATCH "  [A-Z][a-z][a-z], ([0-9][0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9])" release_line "${changelog_text}")
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months "${CMAKE_MATCH_2}" month)
math(EXPR month "${month} + 1")
if(month LESS 10)
  set(month 0${month})
endif()
set(SUITE_RELEASE_DATE ${CMAKE_MATCH_3}-${month}-${CMAKE_MATCH_1})
configure_file(${CMAKE_SOURCE_DIR}/data/suite.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/metainfo/${SUITE_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/metainfo/${SUITE_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/data/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME suite)

set(changelog_gz ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(
  OUTPUT ${changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
  COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/data/changelog > ${changelog_gz}
  DEPENDS ${CMAKE_SOURCE_DIR}/data/changelog)
add_custom_target(changelog ALL DEPENDS ${changelog_gz})
# The licence once, in copyright, where Debian keeps a package's licence.
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/data/copyright ${changelog_gz}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: cpack -G DEB in the build folder, or scripts/package.sh.
set(CPACK_PACKAGE_NAME suite)
set(CPACK_PACKAGE_VENDOR "The Suite developers")
set(CPACK_PACKAGE_CONTACT "Suite developers <suite-devel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fourteen DOS-era Croatian programs with their console run time")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${CMAKE_SOURCE_DIR}/data/description.txt)
set(CPACK_PACKAGE_INSTALL_DIRECTORY suite)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${SUITE_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# cairo is loaded by name when a PDF job starts, so no program links it: it is named here.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, libcairo2")
# FFmpeg's libraries are loaded by name when a video is asked for, each of the major version the
# suite was built with; a video is optional, so they are recommended.
set(video_packages "")
foreach(library avformat avcodec swscale swresample avutil)
  string(REGEX MATCH "^[0-9]+" major "${FFMPEG_lib${library}_VERSION}")
  list(APPEND video_packages "lib${library}${major}")
endforeach()
list(JOIN video_packages ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
