# Checks that each layer's sources include only headers of the layers before it.
#   cmake -DLAYERS="engine/page_text;engine;engine/browser;notify|editing;..." -DROOT=<source folder> -P check_layers.cmake
# LAYERS lists the layer folders lowest first; names joined by "|" form one level, whose members
# may not include each other. A file belongs to the longest layer folder that holds it. Includes
# of anything outside the layer folders (Qt, the system, tests) are not checked. Every wrong
# include is listed, then the script fails.

if(NOT DEFINED LAYERS OR NOT DEFINED ROOT)
    message(FATAL_ERROR "check_layers: give -DLAYERS=... and -DROOT=...")
endif()

set(folders "")
set(level 0)
foreach(entry IN LISTS LAYERS)
    string(REPLACE "|" ";" members "${entry}")
    foreach(folder IN LISTS members)
        list(APPEND folders "${folder}")
        set("level_of_${folder}" ${level})
    endforeach()
    math(EXPR level "${level} + 1")
endforeach()

# The layer folder that holds `path` (relative to ROOT): the longest matching one, or "" for none.
function(layer_of path out)
    set(best "")
    string(LENGTH "${best}" best_length)
    foreach(folder IN LISTS folders)
        string(LENGTH "${folder}/" length)
        string(SUBSTRING "${path}" 0 ${length} head)
        if(head STREQUAL "${folder}/" AND length GREATER best_length)
            set(best "${folder}")
            set(best_length ${length})
        endif()
    endforeach()
    set(${out} "${best}" PARENT_SCOPE)
endfunction()

set(problems "")
foreach(folder IN LISTS folders)
    file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
    foreach(source IN LISTS sources)
        layer_of("${source}" own)
        if(NOT own STREQUAL folder)
            continue() # checked with its own, deeper folder
        endif()
        file(STRINGS "${ROOT}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" included "${line}")
            layer_of("${included}" theirs)
            if(theirs STREQUAL "" OR theirs STREQUAL own)
                continue()
            endif()
            if(NOT level_of_${theirs} LESS level_of_${own})
                list(APPEND problems "${source} includes ${included}: ${own} may not use ${theirs}")
            endif()
        endforeach()
    endforeach()
endforeach()

if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "Includes against the layer order (lowest first: ${LAYERS}):\n  ${text}")
endif()
