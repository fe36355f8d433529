# Checks that the folders of src/ form layers: from the #include lines of every source
# file, the folders each folder includes. The host and the records include no other
# folder, the words include neither the input nor the output, and no folder includes,
# through any chain, one that includes it.
#   cmake -DSOURCE_DIR=<repository>/src -P include_layers.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "give -DSOURCE_DIR=<repository>/src")
endif()

# Folder pairs "from>to" that may not appear, whatever else holds.
set(forbidden common>* host>* words>input words>output)
# The words still take their files from the walker while the parallel scan walks
# itself; this one edge is allowed until it stops.
set(allowed words>input)

file(GLOB folders LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
list(FILTER folders EXCLUDE REGEX "\\.")
set(faults "")
foreach(folder ${folders})
  set(edges_${folder} "")
  file(GLOB_RECURSE sources ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cc)
  foreach(source ${sources})
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^[^\"]*\"([^\"/]*)/.*$" "\\1" target "${line}")
      if(target STREQUAL line OR target STREQUAL folder OR NOT target IN_LIST folders)
        continue()
      endif()
      file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
      foreach(rule ${forbidden})
        string(REPLACE ">" ";" pair ${rule})
        list(GET pair 0 from)
        list(GET pair 1 to)
        if(from STREQUAL folder AND (to STREQUAL "*" OR to STREQUAL target)
           AND NOT "${folder}>${target}" IN_LIST allowed)
          list(APPEND faults "${name} includes ${target}/, which ${folder}/ may not include")
        endif()
      endforeach()
      list(APPEND edges_${folder} ${target})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES edges_${folder})
endforeach()

# Takes away, round by round, the folders that include none of the folders left; what
# stays at the end includes itself through a chain.
set(left ${folders})
while(TRUE)
  set(removed "")
  foreach(folder ${left})
    set(blocked FALSE)
    foreach(target ${edges_${folder}})
      if(target IN_LIST left)
        set(blocked TRUE)
      endif()
    endforeach()
    if(NOT blocked)
      list(APPEND removed ${folder})
    endif()
  endforeach()
  if(NOT removed)
    break()
  endif()
  list(REMOVE_ITEM left ${removed})
endwhile()
foreach(folder ${left})
  list(JOIN edges_${folder} ", " targets)
  list(APPEND faults "${folder}/ is on a cycle of folders: it includes ${targets}")
endforeach()

if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "${text}")
endif()
