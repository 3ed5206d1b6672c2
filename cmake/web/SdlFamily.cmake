# The libraries of the browser build, from the cache that scripts/web-sdl builds out of Debian's
# source packages (emscripten's own ports would download theirs, which this project does not
# allow). Include this when configuring with emcmake, before the find_package calls for them:
#
#   if(EMSCRIPTEN)
#     include(cmake/web/SdlFamily.cmake)
#   endif()
#   find_package(SDL2 REQUIRED CONFIG)      # and the others, unchanged
#
# It defines the targets the desktop build gets from Debian's packages, with the same names:
#   SDL2::SDL2  SDL2_ttf::SDL2_ttf (FreeType linked in)  SDL2_image::SDL2_image (PNG load/save)
#   SDL2_mixer::SDL2_mixer (WAV, Ogg Vorbis)  fmt::fmt  spdlog::spdlog (external fmt, compiled)
#   nlohmann_json::nlohmann_json
# Includes work as on Debian's desktop: <SDL.h>, <SDL_ttf.h>, <SDL_mixer.h>, <SDL_image.h> (the
# SDL targets add include/SDL2), <fmt/format.h>, <spdlog/spdlog.h>, <nlohmann/json.hpp>.
# After this, find_package(SDL2 CONFIG), find_package(SDL2_ttf CONFIG) and the others find the
# targets above instead of searching the emscripten sysroot, so the desktop's calls can stay.
#
# The game's executable also needs VORNA_WEB_LINK_OPTIONS (below):
#   target_compile_options(game PRIVATE ${VORNA_WEB_COMPILE_OPTIONS})
#   target_link_options(game PRIVATE ${VORNA_WEB_LINK_OPTIONS})
#
# What emscripten 3.1.6's libc++ (13, with clang 14) lacks of the C++20 that g++ 12 has, each
# checked with em++ -std=c++20; the game's sources need a small compatibility header or another
# spelling for them on the web:
#   <coroutine>                      missing; <experimental/coroutine> (std::experimental) works
#   std::bit_cast                    missing (<bit> has popcount and the rest)
#   std::make_unique_for_overwrite   missing
#   std::from_chars for double       missing (integers work)
#   std::ranges::sort, ::find, ...   the constrained algorithms are missing (std::sort works)
#   std::views::filter and friends   missing (concepts, <span>, <compare>, <numbers> are there)
#   <source_location>, std::jthread  missing
#   <format>                         the header exists but is empty (use fmt, as on the desktop)
include_guard(GLOBAL)

if(NOT EMSCRIPTEN)
  message(FATAL_ERROR "cmake/web/SdlFamily.cmake is for the browser build: configure with emcmake")
endif()

if(NOT "$ENV{VORNA_WEB_CACHE}" STREQUAL "")
  set(_vorna_web_default "$ENV{VORNA_WEB_CACHE}")
else()
  set(_vorna_web_default "/var/cache/vornaline/web-sdl")
endif()
set(VORNA_WEB_SDL_DIR "${_vorna_web_default}" CACHE PATH
  "Cache of the WebAssembly SDL2, SDL2_ttf, SDL2_image, SDL2_mixer, fmt and spdlog (scripts/web-sdl)")

# scripts/web-sdl writes the stamp last: without it the cache is missing or half built.
set(_vorna_web "${VORNA_WEB_SDL_DIR}")
if(NOT EXISTS "${_vorna_web}/stamp")
  message(FATAL_ERROR
    "No WebAssembly build of SDL2 and its libraries in ${_vorna_web} (there is no stamp file). "
    "Run scripts/web-sdl first: it builds them from Debian's source packages into "
    "$VORNA_WEB_CACHE (default /var/cache/vornaline/web-sdl). If the cache is elsewhere, pass "
    "-DVORNA_WEB_SDL_DIR=<folder>.")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_vorna_web}/stamp")

function(_vorna_web_static target file)
  if(NOT EXISTS "${_vorna_web}/lib/${file}")
    message(FATAL_ERROR "${_vorna_web}/lib/${file} is missing: run scripts/web-sdl again")
  endif()
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION "${_vorna_web}/lib/${file}"
    INTERFACE_INCLUDE_DIRECTORIES "${_vorna_web}/include/SDL2;${_vorna_web}/include"
    INTERFACE_LINK_LIBRARIES "${ARGN}")
endfunction()

if(NOT TARGET SDL2::SDL2)
  _vorna_web_static(SDL2::SDL2 libSDL2.a)
  _vorna_web_static(Freetype::Freetype libfreetype.a)
  _vorna_web_static(SDL2_ttf::SDL2_ttf libSDL2_ttf.a SDL2::SDL2 Freetype::Freetype)
  _vorna_web_static(SDL2_image::SDL2_image libSDL2_image.a SDL2::SDL2)
  _vorna_web_static(SDL2_mixer::SDL2_mixer libSDL2_mixer.a SDL2::SDL2)
  # FreeType's own headers live in include/freetype2, as on the desktop.
  set_property(TARGET Freetype::Freetype PROPERTY
    INTERFACE_INCLUDE_DIRECTORIES "${_vorna_web}/include/freetype2")

  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${_vorna_web}/include")
endif()

# fmt and spdlog come with their own package files, which carry the compile definitions spdlog
# was built with (SPDLOG_COMPILED_LIB, SPDLOG_FMT_EXTERNAL, no thread ids): taken from the cache
# only, never from the emscripten sysroot.
find_package(fmt CONFIG REQUIRED PATHS "${_vorna_web}/lib/cmake/fmt"
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_package(spdlog CONFIG REQUIRED PATHS "${_vorna_web}/lib/cmake/spdlog"
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)

# Later find_package calls for the SDL family and nlohmann_json (the desktop's) land on small
# package files that only confirm the targets above exist.
set(_vorna_web_pkg "${CMAKE_BINARY_DIR}/vorna-web-packages")
foreach(_pkg IN ITEMS SDL2=SDL2::SDL2 SDL2_ttf=SDL2_ttf::SDL2_ttf SDL2_image=SDL2_image::SDL2_image
                      SDL2_mixer=SDL2_mixer::SDL2_mixer Freetype=Freetype::Freetype
                      nlohmann_json=nlohmann_json::nlohmann_json)
  string(REPLACE "=" ";" _pair "${_pkg}")
  list(GET _pair 0 _name)
  list(GET _pair 1 _target)
  file(WRITE "${_vorna_web_pkg}/${_name}/${_name}Config.cmake"
    "if(NOT TARGET ${_target})\n"
    "  message(FATAL_ERROR \"${_target} is defined by cmake/web/SdlFamily.cmake: include it first\")\n"
    "endif()\n")
  set(${_name}_DIR "${_vorna_web_pkg}/${_name}" CACHE PATH "" FORCE)
endforeach()

# Every browser executable needs:
#   -fexceptions                   the exception model fmt and spdlog were built with
#                                  (scripts/web-sdl: change both together)
#   -sALLOW_MEMORY_GROWTH=1        the heap grows on demand instead of being fixed at start
#   -sENVIRONMENT=web              only browser glue: no node or worker code in the .js
#   -sFETCH=1                      emscripten_fetch, for the leaderboard
#   -lidbfs.js                     IDBFS, so saves outlive a reload (FS.syncfs after each write)
#   -sMINIFY_HTML=0                Debian's emscripten 3.1.6 calls `htmlmin` with its options as
#                                  a nested list: every optimised link to .html dies with a
#                                  Python TypeError unless HTML minifying is off
#   -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=[$autoResumeAudioContext,$dynCall]
#                                  two JS helpers SDL's audio calls that 3.1.6 leaves out unless
#                                  asked. It goes through a response file: CMake escapes the `$`
#                                  in link options once too often (Ninja and Makefiles alike),
#                                  and emcc then sees `[$,$]`.
set(_vorna_web_rsp "${_vorna_web_pkg}/sdl-audio-funcs.rsp")
file(WRITE "${_vorna_web_rsp}"
  "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=[$autoResumeAudioContext,$dynCall]\n")
set(VORNA_WEB_COMPILE_OPTIONS -fexceptions)
set(VORNA_WEB_LINK_OPTIONS
  -fexceptions
  -sALLOW_MEMORY_GROWTH=1
  -sENVIRONMENT=web
  -sFETCH=1
  -lidbfs.js
  -sMINIFY_HTML=0
  "@${_vorna_web_rsp}")
