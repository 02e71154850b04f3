# The layer check against small trees, one include each: what it must refuse and what it must let
# through.  cmake -DCHECK=<check_layers.cmake> -DLAYERS=<order> -DWORK=<scratch folder> -P this
set(cases
    "refused|engine/pass.cpp|notify/mail.h"
    "refused|engine/pass.h|app/session.h"
    "refused|app/session.cpp|extras/update.h"
    "refused|notify/mail.cpp|editing/rules.h"
    "refused|editing/rules.cpp|notify/mail.h"
    "refused|engine/page_text/walk.cpp|engine/fetch.h"
    "refused|gui/window.cpp|program/cli.h"
    "refused|engine/fetch.cpp|engine/browser/reader.h"
    "refused|engine/browser/reader.cpp|notify/mail.h"
    "allowed|engine/pass.cpp|engine/page_text/walk.h"
    "allowed|notify/mail.cpp|engine/tls.h"
    "allowed|engine/browser/reader.cpp|engine/fetch.h"
    "allowed|app/session.cpp|engine/browser/reader.h"
    "allowed|app/session.cpp|notify/mail.h"
    "allowed|extras/update.cpp|app/session.h"
    "allowed|gui/window.cpp|extras/update.h"
    "allowed|program/main.cpp|gui/module.h"
    "allowed|engine/pass.cpp|support/anything.h"
    "allowed|tests/tst_x.cpp|gui/window.h")
set(failures "")
set(index 0)
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 expected)
    list(GET parts 1 source)
    list(GET parts 2 included)
    set(root "${WORK}/case${index}")
    math(EXPR index "${index} + 1")
    file(REMOVE_RECURSE "${root}")
    file(WRITE "${root}/${source}" "#pragma once\n#include <QString>\n  #  include \"${included}\" // the include under test\n")
    execute_process(COMMAND "${CMAKE_COMMAND}" "-DLAYERS=${LAYERS}" "-DROOT=${root}" -P "${CHECK}"
        RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(result EQUAL 0)
        set(outcome allowed)
    else()
        set(outcome refused)
        if(NOT err MATCHES "${source} includes ${included}")
            list(APPEND failures "${source} -> ${included}: refused without naming the include: ${err}")
        endif()
    endif()
    if(NOT outcome STREQUAL expected)
        list(APPEND failures "${source} -> ${included}: ${outcome}, expected ${expected}")
    endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
list(LENGTH cases total)
list(LENGTH failures failed)
math(EXPR passed "${total} - ${failed}")
message("layer check: ${passed} passed, ${failed} failed")
if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "${text}")
endif()
