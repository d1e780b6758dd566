# Flags and defines that every target of the project shares.
add_library(brixtane_common INTERFACE)
target_compile_features(brixtane_common INTERFACE cxx_std_17)
target_compile_definitions(brixtane_common INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CONTEXTLESS_CONNECT
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_FOREACH)

if(MSVC)
    target_compile_options(brixtane_common INTERFACE /W4 /permissive- /utf-8 /Zc:__cplusplus)
    if(BRIXTANE_WARNINGS_AS_ERRORS)
        target_compile_options(brixtane_common INTERFACE /WX)
    endif()
else()
    target_compile_options(brixtane_common INTERFACE -Wall -Wextra -pedantic)
    if(BRIXTANE_WARNINGS_AS_ERRORS)
        target_compile_options(brixtane_common INTERFACE -Werror)
    endif()
endif()

if(BRIXTANE_SANITIZE)
    # e.g. "address;undefined" or "thread"
    string(REPLACE ";" "," _brixtane_sanitizers "${BRIXTANE_SANITIZE}")
    target_compile_options(brixtane_common INTERFACE
        -fsanitize=${_brixtane_sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    target_link_options(brixtane_common INTERFACE -fsanitize=${_brixtane_sanitizers})
    if("thread" IN_LIST BRIXTANE_SANITIZE)
        # Lets the sanitizer follow QProcess's child processes; see the file.
        target_sources(brixtane_common INTERFACE
            $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:${CMAKE_CURRENT_LIST_DIR}/tsan_clone.cpp>)
    endif()
endif()
