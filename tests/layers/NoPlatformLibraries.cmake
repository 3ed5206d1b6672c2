# cmake -DPROGRAM=<executable> -P NoPlatformLibraries.cmake
#
# Fails when the program loads or contains a platform library: SDL and its satellites, libcurl,
# fontconfig or FreeType. Shared libraries show in ldd's list; a library linked in statically
# shows by its functions in the program's symbol table.
if(NOT PROGRAM OR NOT EXISTS "${PROGRAM}")
  message(FATAL_ERROR "usage: cmake -DPROGRAM=<executable> -P NoPlatformLibraries.cmake")
endif()

set(_libraries "lib(SDL2|SDL2_ttf|SDL2_mixer|SDL2_image|curl|fontconfig|freetype)[-.][^ ]*")
set(_symbols "(^| )(SDL_[A-Za-z]+|TTF_[A-Za-z]+|Mix_[A-Za-z]+|IMG_[A-Za-z]+|curl_[a-z_]+|Fc[A-Z][A-Za-z]+|FT_[A-Z][A-Za-z_]+)$")

execute_process(COMMAND ldd "${PROGRAM}" OUTPUT_VARIABLE _ldd RESULT_VARIABLE _ldd_rc)
if(NOT _ldd_rc EQUAL 0)
  message(FATAL_ERROR "ldd could not read ${PROGRAM}")
endif()
string(REGEX MATCHALL "${_libraries}" _loaded "${_ldd}")
list(REMOVE_DUPLICATES _loaded)

execute_process(COMMAND nm --format=posix "${PROGRAM}" OUTPUT_VARIABLE _nm RESULT_VARIABLE _nm_rc ERROR_QUIET)
execute_process(COMMAND nm -D --format=posix "${PROGRAM}" OUTPUT_VARIABLE _nm_dynamic ERROR_QUIET)
if(NOT _nm_rc EQUAL 0)
  message(FATAL_ERROR "nm could not read ${PROGRAM}")
endif()
set(_named "")
string(REPLACE "\n" ";" _lines "${_nm}\n${_nm_dynamic}")
foreach(line IN LISTS _lines)
  # "name type value size": the name alone decides.
  string(REGEX REPLACE " .*" "" name "${line}")
  if(" ${name}" MATCHES "${_symbols}")
    list(APPEND _named "${name}")
  endif()
endforeach()
list(REMOVE_DUPLICATES _named)

if(_loaded OR _named)
  list(LENGTH _named _count)
  list(SUBLIST _named 0 5 _some)
  message(FATAL_ERROR "${PROGRAM} uses a platform library: loads [${_loaded}]; "
                      "${_count} of its symbols name one, e.g. [${_some}]")
endif()
message(STATUS "${PROGRAM} links no platform library")
