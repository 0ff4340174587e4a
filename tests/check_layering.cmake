# The program's layers, lowest first: support/ (text files, the file layer's interface
# and the policies every host shares, console), the hosts (each directory under hosts/,
# such as hosts/posix/ and hosts/windows/: one operating system's calls behind support/'s
# interfaces, of which CMake builds one), rotation/ (the run's steps, the list and the
# schedule), inspect/ (the modes that only read, which rehearse runs with rotation/'s
# steps), app/ (options and the run sequence) and gallery/ (its own program). A file
# includes its own layer and those below it, never one above; a host includes support/
# and itself, never another host; and no other layer reaches a host but through
# support/'s interfaces. So support/ knows no host and no rotation, the run knows nothing
# of the modes, each layer can be built and tested without the ones above it, and a host
# is chosen by CMake alone. This check names every include that breaks this, and then fails.
# Usage: cmake -DSOURCE_DIR=DIR -P check_layering.cmake
if(NOT IS_DIRECTORY "${SOURCE_DIR}/support")
  message(FATAL_ERROR "no support/ directory under SOURCE_DIR '${SOURCE_DIR}'")
endif()
# The include paths each layer may not take; a path that climbs out of the layer first
# ("../rotation/") counts as well.
set(layers support rotation inspect app gallery)
set(refused_support "(\\.\\./)*(rotation|inspect|app|gallery|hosts)/")
set(refused_rotation "(\\.\\./)*(inspect|app|gallery|hosts)/")
set(refused_inspect "(\\.\\./)*(app|gallery|hosts)/")
set(refused_app "(\\.\\./)*(gallery|hosts)/")
set(refused_gallery "(\\.\\./)*hosts/")
file(GLOB hosts RELATIVE "${SOURCE_DIR}/hosts" "${SOURCE_DIR}/hosts/*")
foreach(host IN LISTS hosts)
  if(IS_DIRECTORY "${SOURCE_DIR}/hosts/${host}")
    list(APPEND layers hosts/${host})
    set(refused_hosts/${host} "(\\.\\./)*(rotation|inspect|app|gallery)/")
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
                      "support/, inspect/ those and itself, app/ those and itself, gallery/ any layer "
                      "but a host):\n${wrong}")
endif()
