# One place for warnings, Qt strictness and the sanitizer switch; every target links it.
add_library(tervane_options INTERFACE)
target_compile_options(tervane_options INTERFACE
    -Wall -Wextra -Wpedantic -Wold-style-cast -Wnon-virtual-dtor
    -Woverloaded-virtual -Wcast-qual)
target_compile_definitions(tervane_options INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_USE_QSTRINGBUILDER
    QT_STRICT_ITERATORS
    QT_DISABLE_DEPRECATED_BEFORE=0x060400)
if(TERVANE_WERROR)
    target_compile_options(tervane_options INTERFACE -Werror)
endif()
if(TERVANE_SANITIZE)
    target_compile_options(tervane_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(tervane_options INTERFACE -fsanitize=address,undefined)
endif()
