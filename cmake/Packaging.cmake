# Install rules, Qt's deployment and CPack packages. On Windows the package is the launcher
# alone with what it needs to run: nothing of the tests, the local servers or the demo.
include(GNUInstallDirs)

set(BRIXTANE_PROGRAMS brixtane-launcher)
if(TARGET brixtane-launcher-demo AND NOT WIN32)
    list(APPEND BRIXTANE_PROGRAMS brixtane-launcher-demo)
endif()

install(TARGETS ${BRIXTANE_PROGRAMS}
    BUNDLE DESTINATION .
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(WIN32 AND NOT MSVC)
    # MinGW: Qt 6.4 has no windeployqt for it on a Linux host; the list is in this file.
    include(${CMAKE_CURRENT_LIST_DIR}/MingwDeployment.cmake)
    brixtane_install_mingw_runtime(${CMAKE_INSTALL_BINDIR})
else()
    foreach(program IN LISTS BRIXTANE_PROGRAMS)
        # Qt 6.5 renamed the output argument.
        if(Qt6_VERSION VERSION_LESS 6.5)
            set(output_argument FILENAME_VARIABLE)
        else()
            set(output_argument OUTPUT_SCRIPT)
        endif()
        qt_generate_deploy_app_script(
            TARGET ${program}
            ${output_argument} deploy_script
            NO_UNSUPPORTED_PLATFORM_ERROR)
        install(SCRIPT ${deploy_script})
    endforeach()
endif()

if(WIN32 AND CMAKE_HOST_UNIX)
    # Signed when a certificate is given to the packaging (see scripts/sign-windows): every
    # program and DLL once all of them are in place, here; the installer and its uninstaller
    # as NSIS writes them, below.
    set(BRIXTANE_SIGN_COMMAND "${PROJECT_SOURCE_DIR}/scripts/sign-windows")
    install(CODE "set(BRIXTANE_SIGN_COMMAND [[${BRIXTANE_SIGN_COMMAND}]])")
    install(CODE [[
        if(DEFINED ENV{BRIXTANE_SIGNING_PKCS12})
            file(GLOB_RECURSE shipped "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/*.exe"
                "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/*.dll")
            foreach(program IN LISTS shipped)
                execute_process(COMMAND bash "${BRIXTANE_SIGN_COMMAND}" "${program}"
                    RESULT_VARIABLE signing)
                if(NOT signing EQUAL 0)
                    message(FATAL_ERROR "Signing ${program} failed")
                endif()
            endforeach()
        endif()
    ]])
endif()

set(CPACK_PACKAGE_NAME "BrixtaneLauncher")
set(CPACK_PACKAGE_VENDOR "Brixtane")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Brixtane Launcher")
# The uninstall entry's key: an installer finds the installed version under it, so it stays
# the same from version to version.
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "${CPACK_PACKAGE_INSTALL_DIRECTORY}")
set(CPACK_PACKAGE_EXECUTABLES "brixtane-launcher" "Brixtane Launcher")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
if(WIN32)
    set(CPACK_GENERATOR "ZIP;NSIS")
    set(BRIXTANE_WINDOWS_PACKAGE_NAME "BrixtaneLauncher-${PROJECT_VERSION}-win64")
    set(CPACK_PACKAGE_FILE_NAME "${BRIXTANE_WINDOWS_PACKAGE_NAME}")
    set(CPACK_STRIP_FILES ON)
    # Per machine, under the 64-bit Program Files, with a Start-menu entry (from
    # CPACK_PACKAGE_EXECUTABLES) and an uninstaller; "/S" installs and uninstalls silently.
    set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
    # A 64-bit installer for the 64-bit program: NSIS makes 32-bit ones unless told, and
    # CPack has no setting for it, so the line rides on the compressor's (nothing is
    # compressed before the sections, where the target would be too late).
    set(CPACK_NSIS_COMPRESSOR "lzma\n  Target amd64-unicode")
    if(CMAKE_HOST_UNIX)
        # The same line carries the signing of what makensis writes; "= 0" makes a failed
        # signing fail the package. CPack writes the value into its configuration unescaped.
        set(quote "\\\"")
        string(APPEND CPACK_NSIS_COMPRESSOR
            "\n  !finalize 'bash ${quote}${BRIXTANE_SIGN_COMMAND}${quote} ${quote}%1${quote}' = 0"
            "\n  !uninstfinalize 'bash ${quote}${BRIXTANE_SIGN_COMMAND}${quote} ${quote}%1${quote}' = 0")
    endif()
    set(CPACK_NSIS_DISPLAY_NAME "Brixtane Launcher")
    set(CPACK_NSIS_PACKAGE_NAME "Brixtane Launcher")
    set(CPACK_NSIS_MUI_ICON "${PROJECT_SOURCE_DIR}/resources/icon.ico")
    set(CPACK_NSIS_MUI_UNIICON "${PROJECT_SOURCE_DIR}/resources/icon.ico")
    set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\\\brixtane-launcher.exe")
    set(CPACK_NSIS_IGNORE_LICENSE_PAGE ON)
    # CPack's own removal of an installed version runs before any check and ignores the old
    # uninstaller's exit status; ours (NsisInstaller.nsh.in) runs at the start of the install
    # section, once no launcher runs, and stops the install when that uninstaller fails. The
    # script is included with single quotes, which CPack's configuration keeps as they are.
    set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL OFF)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/NsisInstaller.nsh.in
        ${CMAKE_BINARY_DIR}/NsisInstaller.nsh @ONLY)
    set(CPACK_NSIS_DEFINES "!include '${CMAKE_BINARY_DIR}/NsisInstaller.nsh'")
    set(CPACK_NSIS_EXTRA_PREINSTALL_COMMANDS "!insertmacro brixtane_before_install")
    set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "!insertmacro brixtane_after_install")
    set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "!insertmacro brixtane_before_uninstall")
else()
    set(CPACK_GENERATOR "TGZ")
endif()
include(CPack)
