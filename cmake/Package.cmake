# The Debian package: `./dev package` runs CPack over what `cmake --install`
# puts under /usr. Depends comes from the shared libraries the program links
# (dpkg-shlibdeps) and, below, from what no link shows but the window and the
# command line need: Qt's SVG icon engine and image plugins (without them the
# window has no icons and previews of TIFF or WebP photos stay empty) and a
# session bus for the one instance per session. What only deepens capture
# (recognition data, the tools the readers run) is recommended, which apt
# installs with it unless told not to.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmarsh)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quillmarsh developers <developers@quillmarsh.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "catalog of every drive, disc and share you own")
# The extended description (CPack puts the summary before it), in lines of at
# most 80 characters.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Quillmarsh keeps a searchable catalog of every drive, disc, memory card,
network share, disk image and backup volume you own, so files can be found,
judged and retrieved while the medium sits on the shelf. It only reads the
media it catalogues.
.
Scans are incremental; search answers as you type, with a query language of
words, phrases, wildcards and field filters, typo tolerance and an optional
search by meaning. Around search it offers a browser of each drive that works
while the drive is offline, duplicate finding, a dashboard of single copies
and drives not seen for long, integrity checks against stored fingerprints,
a wanted list that says which drives to fetch, catalog backups, and JSON and
CSV export. It has a window, a command line and desktop entry actions.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The LZFSE library the package carries itself is found there, not asked of
# Debian (dpkg-shlibdeps runs in the staged tree, wherever CPack stages it).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS usr/lib/quillmarsh)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt6svg6, qt6-image-formats-plugins, default-dbus-session-bus | dbus-session-bus")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "tesseract-ocr-eng, pocketsphinx-en-us, lsof, unzip, libarchive-tools, p7zip-full, udisks2, xdg-utils, desktop-file-utils")
# The desktop entry's handlers and the icon cache are renewed by the triggers
# of desktop-file-utils and hicolor-icon-theme, the library cache by that of
# libc-bin: no maintainer scripts (not even those CPack writes itself).
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/deb/DropLdconfigScripts.cmake")
# Stripped as Debian strips (CPack's own stripping keeps the compiler's notes).
set(CPACK_STRIP_FILES OFF)
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/deb/Strip.cmake")
include(CPack)
