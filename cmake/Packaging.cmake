# Debian packages: `cpack -G DEB` in the build folder makes one package per install component,
# "vornaline" (the game) and "vornaline-leaderboard" (the server with its systemd unit).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vornaline)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Vornaline")
set(CPACK_PACKAGE_CONTACT "Vornaline Dev <dev@vornaline.invalid>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://vornaline.example")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# Installed under DESTDIR with the real prefix, so the unit written at install time names
# /usr/bin and /etc rather than the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_COMPONENTS_ALL game)
if(TARGET vornaline-leaderboard)
  list(APPEND CPACK_COMPONENTS_ALL leaderboard)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The programs ship stripped; their debug symbols go in vornaline-dbgsym and
# vornaline-leaderboard-dbgsym (.ddeb), found by build id under /usr/lib/debug/.build-id.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DbgsymPackages.cmake)

# The fonts the game draws its text with (fontconfig finds them at run time, so no library pulls them in).
# Every fonts-* package of `scripts/bootstrap play` belongs here; the package test checks it.
set(VORNA_GAME_FONT_PACKAGES fonts-dejavu-core fonts-noto-cjk fonts-symbola)
list(JOIN VORNA_GAME_FONT_PACKAGES ", " _vorna_font_depends)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME vornaline)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
# SDL_mixer is loaded when sound opens, libcurl with the first request and SDL_image with the first
# saved picture, so shlibdeps cannot see them.
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS
    "${_vorna_font_depends}, libsdl2-mixer-2.0-0, libcurl4, libsdl2-image-2.0-0")
# Opening the store and more-games pages goes through xdg-open.
set(CPACK_DEBIAN_GAME_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_COMPONENT_GAME_DESCRIPTION "8x8 block puzzle
Three random shapes wait below an 8x8 board: drag them on, fill rows and
columns to clear them, and keep going until no waiting shape fits. Best
scores can be sent to an online leaderboard, whose address can be set in
/etc/vornaline/vornaline.conf or ~/.config/vornaline/vornaline.conf.")

set(CPACK_DEBIAN_LEADERBOARD_PACKAGE_NAME vornaline-leaderboard)
set(CPACK_DEBIAN_LEADERBOARD_PACKAGE_SECTION net)
# The maintainer scripts hand the unit to deb-systemd-helper and deb-systemd-invoke.
set(CPACK_DEBIAN_LEADERBOARD_PACKAGE_DEPENDS "init-system-helpers (>= 1.54~)")
set(CPACK_COMPONENT_LEADERBOARD_DESCRIPTION "leaderboard server for the Vornaline game
Stores the players' best scores in SQLite or PostgreSQL and answers the
game's ranking queries over HTTP. Ships a hardened systemd unit
(vornaline-leaderboard.service) that keeps its database in
/var/lib/vornaline-leaderboard; its options go in
/etc/default/vornaline-leaderboard.")
set(CPACK_DEBIAN_LEADERBOARD_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/data/debian/leaderboard/conffiles
    ${PROJECT_SOURCE_DIR}/data/debian/leaderboard/postinst
    ${PROJECT_SOURCE_DIR}/data/debian/leaderboard/prerm
    ${PROJECT_SOURCE_DIR}/data/debian/leaderboard/postrm)
set(CPACK_DEBIAN_LEADERBOARD_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
