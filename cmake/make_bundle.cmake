# cmake -DBUNDLE=<dir>/<Name>.app -DEXECUTABLE=<file> -DEXECUTABLE_NAME=<name>
#       -DPRODUCT_NAME=<name> -DIDENTIFIER=<id> -DVERSION=<version> -DICON=<png>
#       -DPLIST_TEMPLATE=<Info.plist.in> [-DSTRIP=<strip>] -P make_bundle.cmake
#
# Lays out the application bundle a release is made of:
#   Contents/MacOS/<name>      the shell (stripped when STRIP names the tool)
#   Contents/Info.plist        CFBundleExecutable <name>, the version, identifier and name
#   Contents/Resources/        the resource directory the shell resolves, with its icon
# It is made beside BUNDLE and renamed into place, so a failed run leaves the previous one.
foreach(var BUNDLE EXECUTABLE EXECUTABLE_NAME PRODUCT_NAME IDENTIFIER VERSION ICON PLIST_TEMPLATE)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "make_bundle: ${var} is not set")
  endif()
endforeach()

set(staging "${BUNDLE}.partial")
file(REMOVE_RECURSE "${staging}")
file(MAKE_DIRECTORY "${staging}/Contents/MacOS" "${staging}/Contents/Resources")
file(COPY_FILE "${EXECUTABLE}" "${staging}/Contents/MacOS/${EXECUTABLE_NAME}")
if(STRIP)
  execute_process(COMMAND "${STRIP}" --strip-all "${staging}/Contents/MacOS/${EXECUTABLE_NAME}"
                  RESULT_VARIABLE stripped)
  if(NOT stripped EQUAL 0)
    message(FATAL_ERROR "make_bundle: ${STRIP} failed on ${EXECUTABLE}")
  endif()
endif()
configure_file("${PLIST_TEMPLATE}" "${staging}/Contents/Info.plist" @ONLY)
file(COPY_FILE "${ICON}" "${staging}/Contents/Resources/${IDENTIFIER}.png")
file(REMOVE_RECURSE "${BUNDLE}")
file(RENAME "${staging}" "${BUNDLE}")
