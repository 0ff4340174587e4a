# The program's layers, lowest first: support/ (text files, the file layer's interface
# and the policies every host shares, console), the hosts (each directory under hosts/,
# such as hosts/posix/ and hosts/windows/: one operating system's calls behind support/'s
# interfaces, of which CMake builds one), rotation/ (the list and the schedule) and app/
# (the run). A file includes its own layer and those below it, never one above; a host
# includes support/ and itself, never another host; and rotation/ and app/ reach a host
# only through support/'s interfaces. So support/ knows no host and no rotation, each
# layer can be built and tested without the ones above it, and a host is chosen by CMake
# alone. This check names every include that breaks this, and then fails.
# Usage: cmake -DSOURCE_DIR=DIR -P check_layering.cmake
if(NOT IS_DIRECTORY "${SOURCE_DIR}/support")
  message(FATAL_ERROR "no support/ directory under SOURCE_DIR '${SOURCE_DIR}'")
endif()
# The include paths each layer may not take; a path that climbs out of the layer first
# ("../rotation/") counts as well.
set(layers support rotation app)
set(refused_support "(\\.\\./)*(rotation|app|hosts)/")
set(refused_rotation "(\\.\\./)*(app|hosts)/")
set(refused_app "(\\.\\./)*hosts/")
file(GLOB hosts RELATIVE "${SOURCE_DIR}/hosts" "${SOURCE_DIR}/hosts/*")
foreach(host IN LISTS hosts)
  if(IS_DIRECTORY "${SOURCE_DIR}/hosts/${host}")
    list(APPEND layers hosts/${host})
    set(refused_hosts/${host} "(\\.\\./)*(rotation|app)/")
    foreach(other IN LISTS hosts)
      # Another host, from the root or climbing to it ("../windows/").
      if(NOT other STREQUAL host)
        string(APPEND refused_hosts/${host} "|(\\.\\./)*hosts/${other}/|(\\.\\./)+${other}/")
      endif()
    endforeach()
  endif()
endforeach()
set(wrong "")
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${layer}/*")
  foreach(source IN LISTS sources)
    # Both spellings of an include.
    file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](${refused_${layer}})")
    foreach(line IN LISTS includes)
      string(STRIP "${line}" line)
      list(APPEND wrong "  ${source}: ${line}\n")
    endforeach()
  endforeach()
endforeach()
if(wrong)
  string(JOIN "" wrong ${wrong})
  message(FATAL_ERROR "includes of a layer above the file's own, or of another host (support/ may include "
                      "only support/, a host only support/ and itself, rotation/ only rotation/ and "
                      "support/, app/ any layer but a host):\n${wrong}")
endif()
