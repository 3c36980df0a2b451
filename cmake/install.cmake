# What `cmake --install` puts where, and the Debian package that CPack makes
# of it (`cpack -G DEB` in the build folder).
#
#   bin/                               pointspin, pointspin-alt
#   share/man/man6/                    pointspin.6.gz, pointspin-alt.6.gz (a .so link)
#   share/applications/                pointspin.desktop (starts the window; only
#                                      with the window)
#   share/icons/hicolor/NxN/apps/      pointspin.png at 48, 128, 256 (data/icons/make-icons)
#   share/doc/pointspin/               README.md, LICENSE, copyright, changelog.gz
#   share/lintian/overrides/           pointspin: pointspin-alt embeds zlib on purpose
#
# The manual pages and the changelog are compressed with `gzip -9n` (no name,
# no time stamp), as Debian's policy wants, for every install alike.
include(GNUInstallDirs)

set(POINTSPIN_MAINTAINER "the pointspin authors <maintainers@pointspin.invalid>"
    CACHE STRING "The Debian package's maintainer, \"name <address>\"")

set(data ${PROJECT_SOURCE_DIR}/data)
set(staged ${CMAKE_BINARY_DIR}/install-data)
set(docDir ${CMAKE_INSTALL_DATADIR}/doc/pointspin)

# The changelog's newest entry must be the version being built.
file(STRINGS ${data}/changelog newestEntry LIMIT_COUNT 1)
if(NOT newestEntry MATCHES "^pointspin \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "data/changelog starts with '${newestEntry}': its newest entry must be for ${PROJECT_VERSION}")
endif()

# Debian's copyright file is the licence in the machine-readable format.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX REPLACE "\n+$" "" licence "${licence}")
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${licence}")
set(copyrightHolder "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^MIT License\n\nCopyright[^\n]*\n\n" "" licenceText "${licence}")
string(REGEX REPLACE "\n\n" "\n.\n" licenceText "${licenceText}")
string(REGEX REPLACE "\n" "\n " licenceText " ${licenceText}")
file(WRITE ${staged}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: pointspin

Files: *
Copyright: ${copyrightHolder}
License: Expat
${licenceText}
Comment: pointspin and pointspin-alt contain giflib, linked statically
 (Copyright 1989 Gershon Elber, 1992-1997 Eric S. Raymond and others; MIT
 licence, /usr/share/doc/libgif7/copyright); pointspin-alt contains zlib
 (Copyright 1995-2022 Jean-loup Gailly and Mark Adler; zlib licence,
 /usr/share/doc/zlib1g/copyright).
")
# pointspin-alt links nothing but the C and C++ runtime, by design, so it
# carries its own copy of zlib.
file(WRITE ${staged}/lintian-overrides "pointspin: embedded-library zlib [usr/bin/pointspin-alt]\n")

# gzip -9n of each file, into the staging folder.
set(compressed)
foreach(source pointspin.6 pointspin-alt.6 changelog)
  add_custom_command(OUTPUT ${staged}/${source}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${data}/${source} ${staged}/${source}
    COMMAND gzip -9nf ${staged}/${source}
    DEPENDS ${data}/${source}
    VERBATIM)
  list(APPEND compressed ${staged}/${source}.gz)
endforeach()
add_custom_target(pointspin_install_data ALL DEPENDS ${compressed})

install(TARGETS pointspin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET pointspin-alt)
  install(TARGETS pointspin-alt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
else()
  # Built by the second compiler's own build: not a target here, so
  # `--strip` has to be done by hand.
  install(PROGRAMS ${POINTSPIN_ALT_PATH} DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/pointspin-alt\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()")
endif()

install(FILES ${staged}/pointspin.6.gz ${staged}/pointspin-alt.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
# The menu entry starts the window: a build without one has no entry.
if(POINTSPIN_WINDOW)
  install(FILES ${data}/pointspin.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  foreach(size 48 128 256)
    install(FILES ${data}/icons/pointspin-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME pointspin.png)
  endforeach()
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE ${staged}/copyright
              ${staged}/changelog.gz
        DESTINATION ${docDir})
install(FILES ${staged}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME pointspin)

# The Debian package: `cpack -G DEB` in the build folder makes
# pointspin_VERSION_ARCH.deb, its dependencies read off the programs'
# libraries by dpkg-shlibdeps (from dpkg-dev).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pointspin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${POINTSPIN_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${POINTSPIN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "chain of points in 3D turning about the z-axis
pointspin shows a closed chain of up to 13 points in three dimensions
turning about the z-axis, in an orthographic view on a 640x480 picture of
16 colours, with a guide ellipse, the origin and the axes. Five kinds of
lines can be shown and hidden; 30 keys change the rotation, the number of
points, the speed, the angle of vision, the size and the object, and an
intro screen lists them.
.
It runs in a window (SDL2), in a terminal (its own pixels where the
terminal has kitty or sixel graphics, else Unicode braille) or headless
for scripting, writing PNG pictures and its state as JSON, with the same
single-precision results bit for bit on every build. pointspin-alt is a
second build without the window.")
# Directories made by the install get the usual modes whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
