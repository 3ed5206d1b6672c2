# Run by CPack after it made the packages (CPACK_POST_BUILD_SCRIPTS). CMake 3.25's -dbgsym
# packages list their file in md5sums under the staging folder's absolute path, and carry no
# copyright or changelog; this rebuilds each .ddeb with its md5sums made from what it holds, its
# debug files not executable, and
# /usr/share/doc/<package>-dbgsym as a link to the documentation of the package it belongs to
# (which it depends on at the same version), as Debian's own dbgsym packages have it.
# CPACK_PACKAGE_FILES names the .deb files only; the .ddeb files lie beside them, one per .deb.
set(ddebs "")
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  string(REGEX REPLACE "_([^_]+)_([^_]+)\\.deb$" "-dbgsym_\\1_\\2.ddeb" ddeb "${deb}")
  if(EXISTS "${ddeb}")
    list(APPEND ddebs "${ddeb}")
  endif()
endforeach()
foreach(ddeb IN LISTS ddebs)
  get_filename_component(name ${ddeb} NAME_WE)
  set(tree ${CPACK_TOPLEVEL_DIRECTORY}/dbgsym-fix/${name})
  file(REMOVE_RECURSE ${tree})
  file(MAKE_DIRECTORY ${CPACK_TOPLEVEL_DIRECTORY}/dbgsym-fix)
  execute_process(COMMAND dpkg-deb -R ${ddeb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  file(STRINGS ${tree}/DEBIAN/control package REGEX "^Package: ")
  string(REGEX REPLACE "^Package: " "" package "${package}")
  string(REGEX REPLACE "-dbgsym$" "" owner "${package}")
  file(MAKE_DIRECTORY ${tree}/usr/share/doc)
  file(REMOVE ${tree}/usr/share/doc/${package})
  file(CREATE_LINK ${owner} ${tree}/usr/share/doc/${package} SYMBOLIC)
  # Debug files are data, not programs.
  execute_process(COMMAND find ${tree}/usr/lib/debug -type f -name "*.debug" -exec chmod 0644 {} +
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(
    COMMAND sh -c "cd \"$1\" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum >DEBIAN/md5sums"
            sh ${tree}
    COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND dpkg-deb --root-owner-group -b ${tree} ${ddeb} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
