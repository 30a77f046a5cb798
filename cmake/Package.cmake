# The Debian package: `./dev package` runs CPack over what `cmake --install`
# puts under /usr. Depends comes from the shared libraries the program links
# (dpkg-shlibdeps); what no link shows (Qt's SVG and image plugins, the
# recognition data, the tools the readers run) is recommended, which apt
# installs with it unless told not to.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmarsh)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quillmarsh developers <developers@quillmarsh.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "catalog of every drive, disc and share you own")
set(CPACK_PACKAGE_DESCRIPTION
  "Quillmarsh keeps a searchable catalog of every drive, disc, memory card, network share, disk image and backup volume you own, so files can be found, judged and retrieved while the medium sits on the shelf. It only reads the media it catalogues.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The LZFSE library the package carries itself is found there, not asked of Debian.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  "${PROJECT_BINARY_DIR}/_CPack_Packages/Linux/DEB/quillmarsh-${PROJECT_VERSION}-Linux/usr/lib/quillmarsh")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "libqt6svg6, qt6-image-formats-plugins, shared-mime-info, tesseract-ocr-eng, pocketsphinx-en-us, lsof, unzip, libarchive-tools, p7zip-full, udisks2, xdg-utils, desktop-file-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CMAKE_CURRENT_LIST_DIR}/deb/postinst;${CMAKE_CURRENT_LIST_DIR}/deb/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
