# The app bundle laid out in the build tree, as it is on macOS.
set(QV_BUNDLE ${CMAKE_BINARY_DIR}/Brimwave.app)
set(QV_BUNDLE_MACOS ${QV_BUNDLE}/Contents/MacOS)
set(QV_BUNDLE_RESOURCES ${QV_BUNDLE}/Contents/Resources)
file(MAKE_DIRECTORY ${QV_BUNDLE_MACOS} ${QV_BUNDLE_RESOURCES})
