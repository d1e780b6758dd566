# Install rules, Qt's deployment (windeployqt on Windows) and CPack packages.
include(GNUInstallDirs)

set(BRIXTANE_PROGRAMS brixtane-launcher)
if(TARGET brixtane-launcher-demo)
    list(APPEND BRIXTANE_PROGRAMS brixtane-launcher-demo)
endif()

install(TARGETS ${BRIXTANE_PROGRAMS}
    BUNDLE DESTINATION .
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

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

set(CPACK_PACKAGE_NAME "BrixtaneLauncher")
set(CPACK_PACKAGE_VENDOR "Brixtane")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Brixtane Launcher")
set(CPACK_PACKAGE_EXECUTABLES "brixtane-launcher" "Brixtane Launcher")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
if(WIN32)
    set(CPACK_GENERATOR "ZIP;NSIS")
    set(CPACK_NSIS_MUI_ICON "${PROJECT_SOURCE_DIR}/resources/icon.ico")
    set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\\\brixtane-launcher.exe")
    set(CPACK_NSIS_DISPLAY_NAME "Brixtane Launcher")
    set(CPACK_NSIS_CREATE_ICONS_EXTRA
        "CreateShortCut '$SMPROGRAMS\\\\$STARTMENU_FOLDER\\\\Brixtane Launcher.lnk' '$INSTDIR\\\\bin\\\\brixtane-launcher.exe'")
else()
    set(CPACK_GENERATOR "TGZ")
endif()
include(CPack)
