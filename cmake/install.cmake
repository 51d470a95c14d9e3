# Installing the suite under any prefix, and its Debian package.
#
#   P/bin                      `suite`, the one command on the PATH (the programs run as `suite NAME`)
#   P/lib/suite                each program's own executable, out of the PATH
#   P/share/suite              the samples that `suite` copies into a person's Suite folder (found
#                              beside bin/, see platform/files/paths.h)
#   P/share/man/man1           suite.1, the one page
#   P/share/applications       one desktop entry: the launcher
#   P/share/icons/hicolor      the icon in the theme's sizes
#   P/share/doc/suite          README, licence, copyright and changelog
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

set(changelog_gz ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(
  OUTPUT ${changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
  COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/data/changelog > ${changelog_gz}
  DEPENDS ${CMAKE_SOURCE_DIR}/data/changelog)
add_custom_target(changelog ALL DEPENDS ${changelog_gz})
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/data/copyright
              ${changelog_gz}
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
