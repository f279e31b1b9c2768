# System libraries, all from Debian's packages (scripts/install-deps.sh).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
# Reads JSON text fast; the values are kept as nlohmann's (platform/core/JsonUtil.cpp).
find_package(simdjson REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
find_package(CURL REQUIRED)
find_package(LibXml2 REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(EXPAT REQUIRED)
pkg_check_modules(STROPHE REQUIRED IMPORTED_TARGET libstrophe)
pkg_check_modules(IDN REQUIRED IMPORTED_TARGET libidn)
# libavfilter: the playback core's deinterlacer.
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale libswresample libavfilter)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo pangocairo pangoft2)
# The web view's HTML and CSS engine (its own parser library comes with it).
find_package(litehtml REQUIRED)
pkg_check_modules(PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
# The desktop's own services over D-Bus (the location service).
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
# The desktop's keyring (the Secret Service) for the keychain.
pkg_check_modules(SECRET REQUIRED IMPORTED_TARGET libsecret-1)
# The desktop window (the phone's screen on Linux); x11 for the connection the run loop watches.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2 x11)
find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
# Debian builds the HTTP server library with TLS, zlib and brotli; its headers
# need the same switches to match the compiled code.
pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
# The product's own embedded servers (media push, loopback HLS).
pkg_check_modules(MICROHTTPD REQUIRED IMPORTED_TARGET GLOBAL libmicrohttpd)
