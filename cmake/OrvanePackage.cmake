# The Debian package (`make package`, preset `package`): the shell and the release tool in
# /usr/bin, the desktop entry that makes the shell the handler of "orvane:" links, its
# icon and AppStream metainfo, and the copyright and changelog Debian asks for.
#
# No maintainer scripts: the desktop database (and with it the scheme handler's MIME cache),
# the icon cache and the AppStream cache are refreshed by the dpkg triggers of
# desktop-file-utils, hicolor-icon-theme and appstream, which fire when a package puts
# files in their folders.

# The date of this version's release, for the metainfo and the package's changelog.
set(ORVANE_RELEASE_DATE "2027-01-04")
set(ORVANE_RELEASE_DATE_RFC2822 "Mon, 04 Jan 2027 00:00:00 +0000")
set(ORVANE_PACKAGE_MAINTAINER "Orvane <support@orvane.com>")
if(ORVANE_VERSION)
  set(ORVANE_PACKAGE_VERSION "${ORVANE_VERSION}")
else()
  set(ORVANE_PACKAGE_VERSION "${PROJECT_VERSION}")
endif()

set(_generated "${PROJECT_BINARY_DIR}/generated/package")
configure_file("${PROJECT_SOURCE_DIR}/config/linux/com.orvane.app.metainfo.xml"
               "${_generated}/com.orvane.app.metainfo.xml" @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/config/linux/debian/changelog.in" "${_generated}/changelog" @ONLY)
install(FILES "${_generated}/com.orvane.app.metainfo.xml" DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

if(NOT ORVANE_PACKAGED)
  return()
endif()

# Debian's documentation files: the copyright as it is; the changelog and the manual pages
# compressed without a time stamp, as dpkg-dev does.
set(_compressed "")
foreach(source IN ITEMS "${_generated}/changelog" "${PROJECT_SOURCE_DIR}/config/linux/man/orvane.1"
                        "${PROJECT_SOURCE_DIR}/config/linux/man/orvane-release.1")
  get_filename_component(name "${source}" NAME)
  add_custom_command(OUTPUT "${_generated}/${name}.gz"
                     COMMAND gzip -9n -c "${source}" > "${_generated}/${name}.gz"
                     DEPENDS "${source}" VERBATIM)
  list(APPEND _compressed "${_generated}/${name}.gz")
endforeach()
add_custom_target(orvane_package_documents ALL DEPENDS ${_compressed})
install(FILES "${PROJECT_SOURCE_DIR}/config/linux/debian/copyright" "${_generated}/changelog.gz"
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES "${_generated}/orvane.1.gz" "${_generated}/orvane-release.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VERSION "${ORVANE_PACKAGE_VERSION}")
set(CPACK_PACKAGE_CONTACT "${ORVANE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop shell of the Orvane web service")
# The long description; CPack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Orvane opens the Orvane service's dashboard in a window of its own and
gives it notifications, outward links, orvane: deep links and the
application menu of a desktop program. The package also holds
orvane-release, which packs and signs a release of an application bundle.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://orvane.com/")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# What the binaries link, from their shared libraries...
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# ...and what the shell opens or starts itself, which no linker record shows: libcurl
# ("libcurl.so.4", opened on the first update check; 7.68.0 brings curl_multi_wakeup, the
# newest function it looks up), xdg-open for links and files, gtk-launch (libgtk-3-bin)
# for a named application. libarchive and pkexec serve only the updater's install, which a
# packaged installation refuses, so they are not asked for.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.68.0), xdg-utils, libgtk-3-bin")
# The desktop database that turns the entry's MimeType into the "orvane:" handler.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "desktop-file-utils")
set(CPACK_OUTPUT_FILE_PREFIX "${PROJECT_BINARY_DIR}")
include(CPack)
