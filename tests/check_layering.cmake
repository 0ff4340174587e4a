# The program's layers, lowest first: support/ (text files, host file calls, console),
# rotation/ (the list and the schedule) and app/ (the run). A file includes its own layer
# and those below it, never one above: support/ knows no rotation and rotation/ knows no
# run, so each layer can be built and tested without the ones above it. This check names
# every include in support/ or rotation/ that reaches a layer above, and then fails.
# Usage: cmake -DSOURCE_DIR=DIR -P check_layering.cmake
if(NOT IS_DIRECTORY "${SOURCE_DIR}/support")
  message(FATAL_ERROR "no support/ directory under SOURCE_DIR '${SOURCE_DIR}'")
endif()
set(above_support "rotation|app")
set(above_rotation "app")
set(upward "")
foreach(layer support rotation)
  file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${layer}/*")
  foreach(source IN LISTS sources)
    # Both spellings of an include, and a path that climbs out of the layer first.
    file(STRINGS "${SOURCE_DIR}/${source}" includes
         REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](\\.\\./)*(${above_${layer}})/")
    foreach(line IN LISTS includes)
      string(STRIP "${line}" line)
      list(APPEND upward "  ${source}: ${line}\n")
    endforeach()
  endforeach()
endforeach()
if(upward)
  string(JOIN "" upward ${upward})
  message(FATAL_ERROR "includes of a layer above the file's own (support/ may include only "
                      "support/, rotation/ only rotation/ and support/):\n${upward}")
endif()
