# The Debian package, built with `cpack -G DEB` in the build folder. Library dependencies come
# from dpkg-shlibdeps on the installed binary; the rest are what it uses without linking: the
# recognizer's language data.
set(CPACK_PACKAGE_NAME quillmar)
set(CPACK_PACKAGE_VENDOR "Torvane")
set(CPACK_PACKAGE_CONTACT "Quillmar developers <quillmar@torvane.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Clipboard history for the desktop")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillmar keeps a history of the text and images you copy, finds an earlier clip and puts it
back on the clipboard or pastes it into the window you were using. It lives in the tray, opens
its panel with a global shortcut, saves and opens boards of clips, follows new screenshots and
recognises text in copied images.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY quillmar)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "tesseract-ocr-eng, tesseract-ocr-ara")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils")

include(CPack)
