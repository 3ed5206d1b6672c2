# What `cmake --install` lays out under the prefix, and the icons the build draws for it.
# Components: "game" (the player's package) and "leaderboard" (the server's package).
include(GNUInstallDirs)

# The desktop id: the same in the desktop entry, the AppStream file and the icon names.
set(VORNA_APP_ID "com.vornaline.Vornaline")
set(VORNA_ICON_SIZES 48 64 128 256 512)
set(_vorna_linux ${PROJECT_SOURCE_DIR}/data/linux)
set(_vorna_man ${PROJECT_SOURCE_DIR}/docs/man)

# Under /usr (the packages, or a system install) the game goes in /usr/games, as Debian's policy has
# it; under any other prefix in bin/, which is on the user's PATH (~/.local/bin). The desktop entry
# names the installed program by its full path, so the menu finds it whatever the session's PATH.
# Both are decided at install time, when the prefix is known.
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(_vorna_game_dir games)
  else()
    set(_vorna_game_dir ${CMAKE_INSTALL_BINDIR})
  endif()
  file(INSTALL \"$<TARGET_FILE:vornaline>\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/\${_vorna_game_dir}\"
       USE_SOURCE_PERMISSIONS)
  set(VORNA_GAME_BINARY \"\${CMAKE_INSTALL_PREFIX}/\${_vorna_game_dir}/vornaline\")
  string(MD5 _key \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(_entry ${PROJECT_BINARY_DIR}/desktop/\${_key}/${VORNA_APP_ID}.desktop)
  configure_file(${_vorna_linux}/${VORNA_APP_ID}.desktop.in \${_entry} @ONLY)
  file(INSTALL \${_entry} DESTINATION \${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications)
" COMPONENT game)
install(FILES ${_vorna_linux}/${VORNA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        COMPONENT game)

# The icon theme's PNGs come from the game's own icon drawing, one render per size.
add_executable(vorna_icon ${PROJECT_SOURCE_DIR}/tools/icon/main.cpp)
target_link_libraries(vorna_icon PRIVATE vorna_desktop)
set(_vorna_icon_files "")
foreach(size IN LISTS VORNA_ICON_SIZES)
  set(dir ${PROJECT_BINARY_DIR}/icons/hicolor/${size}x${size}/apps)
  set(png ${dir}/${VORNA_APP_ID}.png)
  # A sanitizer build's leak report at exit must not fail the build step.
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:vorna_icon> ${size} ${png}
    DEPENDS vorna_icon VERBATIM)
  list(APPEND _vorna_icon_files ${png})
endforeach()
add_custom_target(vorna_icons ALL DEPENDS ${_vorna_icon_files})
install(DIRECTORY ${PROJECT_BINARY_DIR}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons COMPONENT game)

# Man pages are installed compressed, as Debian's man-db expects them.
function(vorna_man_page source section component)
  get_filename_component(name ${source} NAME)
  set(out ${PROJECT_BINARY_DIR}/man/${name}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" sh ${source} ${out}
    DEPENDS ${source} VERBATIM)
  add_custom_target(vorna_man_${section} ALL DEPENDS ${out})
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endfunction()
vorna_man_page(${_vorna_man}/vornaline.6 6 game)

# Each package's copyright and changelog, where Debian keeps them (the changelog compressed).
set(_vorna_changelog ${PROJECT_BINARY_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${_vorna_changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/doc
  COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" sh ${PROJECT_SOURCE_DIR}/data/debian/changelog ${_vorna_changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/data/debian/changelog VERBATIM)
add_custom_target(vorna_changelog ALL DEPENDS ${_vorna_changelog})
function(vorna_package_docs package component)
  install(FILES ${PROJECT_SOURCE_DIR}/data/debian/copyright ${_vorna_changelog}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endfunction()
vorna_package_docs(vornaline game)

if(TARGET vornaline-leaderboard)
  install(TARGETS vornaline-leaderboard RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT leaderboard)
  vorna_man_page(${_vorna_man}/vornaline-leaderboard.8 8 leaderboard)
  vorna_package_docs(vornaline-leaderboard leaderboard)
  # The unit names the installed binary and environment file, so it is written at install time,
  # when the prefix is known. Under /usr the settings live in /etc, as usual; elsewhere under the
  # prefix.
  set(_vorna_system_files "
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      set(_etc /etc)
    else()
      set(_etc \${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_SYSCONFDIR})
    endif()
    set(VORNA_SERVER_BINARY \${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/vornaline-leaderboard)
    set(VORNA_ENV_FILE \${_etc}/default/vornaline-leaderboard)
    # One staging file per destination: a package build and a test install may run at once.
    string(MD5 _key \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    set(_unit ${PROJECT_BINARY_DIR}/systemd/\${_key}/vornaline-leaderboard.service)
    configure_file(${_vorna_linux}/vornaline-leaderboard.service.in \${_unit} @ONLY)
    file(INSTALL \${_unit} DESTINATION \${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
    file(INSTALL ${_vorna_linux}/vornaline-leaderboard.default DESTINATION \${_etc}/default
         RENAME vornaline-leaderboard PERMISSIONS OWNER_READ OWNER_WRITE)
  ")
  # Nothing reads a unit, /etc/default or lintian's overrides under a user's prefix, so they come
  # with a system install (prefix /usr: the packages) and otherwise only when asked for:
  #   cmake --install <build> --prefix <prefix> --component leaderboard-system
  install(CODE "
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      ${_vorna_system_files}
      file(INSTALL ${PROJECT_SOURCE_DIR}/data/debian/leaderboard/lintian-overrides
           DESTINATION \${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/lintian/overrides
           RENAME vornaline-leaderboard)
    endif()
  " COMPONENT leaderboard)
  install(CODE "${_vorna_system_files}" COMPONENT leaderboard-system EXCLUDE_FROM_ALL)
endif()
