# Every dependency is a Debian package (scripts/install-deps); nothing is fetched.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)

# The C build of Lua, shared: the launcher and the module must share one interpreter.
pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.4)
add_library(qv::lua ALIAS PkgConfig::LUA)
