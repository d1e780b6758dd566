# What a MinGW build of the launcher needs beside its executable on Windows. Qt 6.4 has no
# windeployqt for a Linux host, so the cross build lists it here, in this one place: the Qt
# libraries the launcher links, the Qt plugins it loads at run time and the compiler's runtime.
set(BRIXTANE_MINGW_QT_LIBRARIES Core Gui Widgets Network)
set(BRIXTANE_MINGW_QT_PLUGINS
    platforms/qwindows        # the Windows platform
    tls/qschannelbackend      # TLS through the system's schannel
    imageformats/qico         # catalogue icons: PNG is built into Qt, these are plugins
    imageformats/qjpeg
    imageformats/qgif)
set(BRIXTANE_MINGW_RUNTIME_LIBRARIES libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)

get_target_property(_brixtane_qt_core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
if(NOT _brixtane_qt_core_dll)
    get_target_property(_brixtane_qt_core_dll Qt6::Core IMPORTED_LOCATION)
endif()
get_filename_component(BRIXTANE_MINGW_QT_BIN_DIR "${_brixtane_qt_core_dll}" DIRECTORY)
get_filename_component(BRIXTANE_MINGW_QT_PLUGIN_DIR "${BRIXTANE_MINGW_QT_BIN_DIR}/../plugins" ABSOLUTE)

set(BRIXTANE_MINGW_RUNTIME_FILES)
set(BRIXTANE_MINGW_RUNTIME_DIRS)
foreach(library IN LISTS BRIXTANE_MINGW_RUNTIME_LIBRARIES)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${library}
        OUTPUT_VARIABLE _brixtane_runtime_file OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${_brixtane_runtime_file}")
        # The compiler names only what it finds in its own folders; the thread library
        # lives in the MinGW tree.
        find_file(_brixtane_runtime_file_${library} ${library}
            PATHS /usr/x86_64-w64-mingw32/lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
        set(_brixtane_runtime_file ${_brixtane_runtime_file_${library}})
    endif()
    list(APPEND BRIXTANE_MINGW_RUNTIME_FILES ${_brixtane_runtime_file})
    get_filename_component(_brixtane_runtime_dir ${_brixtane_runtime_file} DIRECTORY)
    list(APPEND BRIXTANE_MINGW_RUNTIME_DIRS ${_brixtane_runtime_dir})
endforeach()
list(REMOVE_DUPLICATES BRIXTANE_MINGW_RUNTIME_DIRS)

# Installs the list beside the programs in `destination`.
function(brixtane_install_mingw_runtime destination)
    foreach(library IN LISTS BRIXTANE_MINGW_QT_LIBRARIES)
        install(FILES "${BRIXTANE_MINGW_QT_BIN_DIR}/Qt6${library}.dll" DESTINATION ${destination})
    endforeach()
    foreach(plugin IN LISTS BRIXTANE_MINGW_QT_PLUGINS)
        get_filename_component(plugin_dir ${plugin} DIRECTORY)
        install(FILES "${BRIXTANE_MINGW_QT_PLUGIN_DIR}/${plugin}.dll"
            DESTINATION ${destination}/${plugin_dir})
    endforeach()
    install(FILES ${BRIXTANE_MINGW_RUNTIME_FILES} DESTINATION ${destination})
endfunction()
