# Every dependency is a Debian package (scripts/install-deps); nothing is fetched.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(ZLIB REQUIRED)

# The C build of Lua, shared: the launcher and the module must share one interpreter.
pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.4)
add_library(qv::lua ALIAS PkgConfig::LUA)

pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
add_library(qv::zip ALIAS PkgConfig::LIBZIP)

pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
add_library(qv::glfw ALIAS PkgConfig::GLFW)
# Xlib itself: the window system keeps X protocol errors from ending the process.
pkg_check_modules(XLIB REQUIRED IMPORTED_TARGET x11)
add_library(qv::x11 ALIAS PkgConfig::XLIB)

pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
add_library(qv_gl INTERFACE)
target_link_libraries(qv_gl INTERFACE PkgConfig::EPOXY PkgConfig::EGL)
add_library(qv::gl ALIAS qv_gl)

pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
add_library(qv::openal ALIAS PkgConfig::OPENAL)

# Bullet's pkg-config file lacks the Extras world importer.
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
add_library(qv_bullet INTERFACE)
target_link_libraries(qv_bullet INTERFACE PkgConfig::BULLET BulletWorldImporter BulletFileLoader)
add_library(qv::bullet ALIAS qv_bullet)

add_library(qv_recast INTERFACE)
target_include_directories(qv_recast INTERFACE /usr/include/recastnavigation)
target_link_libraries(qv_recast INTERFACE Recast Detour DetourCrowd)
add_library(qv::recast ALIAS qv_recast)

# Pictures from outside: PNG and JPEG go to the libraries made for them, not to stb_image.
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
add_library(qv::png ALIAS PkgConfig::PNG)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
add_library(qv::jpeg ALIAS PkgConfig::JPEG)

# Dear ImGui, a static library compiled with its assertions on; it lands in quorvel.so, whose copy the programs
# linking quorvel.so use.
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
add_library(qv::imgui ALIAS PkgConfig::IMGUI)

# Vertex cache, overdraw and fetch ordering of model lists.
find_package(meshoptimizer CONFIG REQUIRED)
add_library(qv::meshoptimizer ALIAS meshoptimizer::meshoptimizer)

# Ogg Vorbis decoding.
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
add_library(qv::vorbisfile ALIAS PkgConfig::VORBISFILE)

# Header-only: utfcpp (/usr/include/utf8.h), nlohmann-json, stb (/usr/include/stb).
find_package(nlohmann_json REQUIRED)

# stb's implementations are compiled into libstb.
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
add_library(qv::stb ALIAS PkgConfig::STB)
