# Turns files into a C++ source with one byte array each, so page scripts and the
# shipped configuration travel inside the binary. Called in script mode:
#   cmake -DOUTPUT=... -DNAMESPACE=... -DINPUTS="name=path;..." -P embed.cmake
set(body "// Generated at build time; do not edit.\n#include <string_view>\n\nnamespace ${NAMESPACE} {\n")
foreach(entry IN LISTS INPUTS)
  string(FIND "${entry}" "=" eq)
  string(SUBSTRING "${entry}" 0 ${eq} name)
  math(EXPR start "${eq} + 1")
  string(SUBSTRING "${entry}" ${start} -1 path)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR size "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND body "static constexpr char k_${name}_data[] = {${bytes} '\\0'};\n")
  string(APPEND body "extern const std::string_view ${name}{k_${name}_data, ${size}};\n")
endforeach()
string(APPEND body "} // namespace ${NAMESPACE}\n")
file(WRITE "${OUTPUT}.tmp" "${body}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
