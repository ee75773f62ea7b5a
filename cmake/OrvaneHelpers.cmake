# orvane_embed(<target> NAMESPACE <ns> FILES name=path ...)
# Adds a generated source to <target> that defines `extern const std::string_view name`
# in namespace <ns> for every file.
function(orvane_embed target)
  cmake_parse_arguments(E "" "NAMESPACE" "FILES" ${ARGN})
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embedded_${target}.cpp")
  set(deps "")
  set(inputs "")
  foreach(entry IN LISTS E_FILES)
    string(FIND "${entry}" "=" eq)
    math(EXPR start "${eq} + 1")
    string(SUBSTRING "${entry}" ${start} -1 path)
    get_filename_component(abs "${path}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    string(SUBSTRING "${entry}" 0 ${eq} name)
    list(APPEND deps "${abs}")
    list(APPEND inputs "${name}=${abs}")
  endforeach()
  string(REPLACE ";" "|" inputs_arg "${inputs}")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${out} -DNAMESPACE=${E_NAMESPACE} "-DINPUTS=${inputs_arg}"
            -P "${PROJECT_SOURCE_DIR}/cmake/embed.cmake"
    DEPENDS ${deps} "${PROJECT_SOURCE_DIR}/cmake/embed.cmake"
    COMMENT "Embedding files into ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
endfunction()

# orvane_warnings(<target>): our own code builds clean under -Wall -Wextra, as errors.
function(orvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-missing-field-initializers)
endfunction()

# orvane_build_settings(<target> [APP_ORIGIN v] [RELEASE_HOST v] [UPDATER_PUBKEY v]
#                       [MAIN_URL v] [EXTRA_PERMISSIONS v] [VERSION v]
#                       [UPDATER_ACCEPT_INVALID_CERTS ON|OFF]): a small library that defines
# the build settings (src/app/build_settings.h); a value not given is the cache
# variable's. Every executable links exactly one, so a test build of the shell differs
# in its settings without building the rest again.
function(orvane_build_settings target)
  set(keys APP_ORIGIN RELEASE_HOST UPDATER_PUBKEY MAIN_URL EXTRA_PERMISSIONS VERSION UPDATER_ACCEPT_INVALID_CERTS)
  cmake_parse_arguments(S "" "${keys}" "" ${ARGN})
  foreach(key IN LISTS keys)
    if(NOT DEFINED S_${key})
      set(S_${key} "${ORVANE_${key}}")
    endif()
  endforeach()
  if(S_UPDATER_ACCEPT_INVALID_CERTS)
    set(S_UPDATER_ACCEPT_INVALID_CERTS true)
  else()
    set(S_UPDATER_ACCEPT_INVALID_CERTS false)
  endif()
  set(out "${PROJECT_BINARY_DIR}/generated/${target}.cpp")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/build_settings.cpp.in" "${out}" @ONLY)
  # Objects, not an archive: they join the link whole, wherever the line puts them, so
  # the order of the static libraries that use them does not matter.
  add_library(${target} OBJECT "${out}")
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/src")
endfunction()

# orvane_development_layout(<target>...): with ORVANE_DEVELOPMENT_LAYOUT on, these shell
# executables are built into target/ of the build tree, beside the development-build
# marker (kDevelopmentMarker in src/app/base_directories.h). A shell started from there
# takes that folder as its resource directory, as a bundle takes its Contents/Resources;
# without it a development run has no resource directory at all. What is installed or
# packed into a bundle is the executable alone, never the marker.
function(orvane_development_layout)
  if(NOT ORVANE_DEVELOPMENT_LAYOUT)
    return()
  endif()
  set(dir "${PROJECT_BINARY_DIR}/target")
  file(CONFIGURE OUTPUT "${dir}/.orvane-dev-build"
       CONTENT "A development build: the shells here take this folder as their resource directory.\n")
  set_target_properties(${ARGN} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${dir}")
endfunction()
