# Install rules for the programs and libraries, and the Debian package: `cpack -G DEB` in the
# build folder (scripts/package). Only what is named here is installed: tests, benchmarks and
# build helpers (make_skins) have no install rule and stay out of the package. The layout is the
# one Suite.cmake names: programs in bin/, the server modules and the shared platform libraries
# in SUITE_PRIVATE_LIBDIR, reached through the run path, never through LD_LIBRARY_PATH.

set(suite_programs reg regsvr32 shellmenu Quillon_Exe Ramtide)
install(TARGETS ${suite_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The build run path names bin/ even for a program that links no shared library of ours yet, so
# that installing always has a run path to rewrite.
set_target_properties(${suite_programs} PROPERTIES
  BUILD_RPATH ${PROJECT_BINARY_DIR}/bin
  INSTALL_RPATH "$ORIGIN/${SUITE_PRIVATE_LIBDIR_FROM_BINDIR}")

get_property(suite_private_libraries GLOBAL PROPERTY SUITE_PRIVATE_LIBRARIES)
foreach(library IN LISTS suite_private_libraries)
  get_target_property(library_dir ${library} SOURCE_DIR)
  if(library_dir MATCHES "^${PROJECT_SOURCE_DIR}/(tests|bench)(/|$)")
    continue()
  endif()
  install(TARGETS ${library} LIBRARY DESTINATION ${SUITE_PRIVATE_LIBDIR})
  # A module finds the shared platform libraries in its own folder; they themselves need none.
  get_target_property(library_type ${library} TYPE)
  if(library_type STREQUAL "MODULE_LIBRARY")
    set_target_properties(${library} PROPERTIES INSTALL_RPATH "$ORIGIN")
  endif()
endforeach()

# Debian wants a copyright file and a changelog (compressed without a time stamp, so that two
# builds give the same bytes) in the package's documentation folder.
set(suite_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/brindlework)
configure_file(packaging/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  COMMAND gzip -9nf ${PROJECT_BINARY_DIR}/packaging/changelog -c
          > ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog
  COMMENT "Compressing the package's changelog")
add_custom_target(package_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
install(FILES packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${suite_docdir})

set(CPACK_GENERATOR DEB)
# The description holds quotes: written to CPackConfig.cmake as they are.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME brindlework)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# lintian refuses unstripped binaries: CPack strips what install(TARGETS) installed.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "Brindlework maintainers <info@brindlework.example>")
# Each package's description is its own, its first line the summary: CPack would put a shared
# summary (CPACK_PACKAGE_DESCRIPTION_SUMMARY) above both.
set(CPACK_COMPONENT_SUITE_DESCRIPTION [=[batch file renamer and memory gauge for the desktop
Three small desktop utilities built from one tree:
 - Quillon renames files in batches, from the file manager's context menu
   or by dropping files on a small window that stays above the others;
   every batch can be undone, and a replaced file goes to the trash.
 - Ramtide shows how much memory is in use as a skinnable bar on the
   desktop and as a gauge icon in the notification area.
 - reg, regsvr32 and shellmenu read and write the per-user settings
   registry, register the context-menu module and host its menu.

After installing, each user runs "shellmenu --install" once to add the
rename menu to the context menu of the file managers: inside their own
menu where their Python extension binding is installed (GNOME Files,
Nemo, Caja, Thunar), as entries of their own elsewhere.]=])
# Two packages: the suite, and Dolphin's adapter, which pulls in Qt 5 and KDE Frameworks 5.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL suite)
set(CPACK_DEBIAN_SUITE_PACKAGE_NAME brindlework)
if(WITH_DOLPHIN_PLUGIN)
  list(APPEND CPACK_COMPONENTS_ALL dolphin)
  set(CPACK_DEBIAN_DOLPHIN_PACKAGE_NAME brindlework-dolphin)
  set(CPACK_DEBIAN_DOLPHIN_PACKAGE_DEPENDS "brindlework (= ${PROJECT_VERSION}), dolphin")
  set(CPACK_DEBIAN_DOLPHIN_PACKAGE_SECTION kde)
  install(FILES packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/brindlework-dolphin COMPONENT dolphin)
  set(CPACK_COMPONENT_DOLPHIN_DESCRIPTION [=[Quillon rename menu inside Dolphin's context menu
The Quillon rename commands of the Brindlework suite (rename a batch of
files to one generic name with a counter, change their extension, undo)
as items of Dolphin's own context menu, with the names they would give.
After installing, each user runs "shellmenu --install" once and opens
Dolphin again.]=])
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies are computed from the binaries. Qt loads its platform plugin at run time,
# which dpkg-shlibdeps cannot see, and without it no window opens: named here instead.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_SUITE_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Loaded at run time too, but the programs work without them: the scalable icons (Qt's SVG
# engine), the file types of the rename dialog, the links of the about boxes, and the rename
# menu's windows as native windows of a Wayland session (else they open through Xwayland).
set(CPACK_DEBIAN_SUITE_PACKAGE_RECOMMENDS "libqt6svg6, shared-mime-info, xdg-utils, qt6-wayland")
# The bindings that load the rename menu's adapters into the file managers' own menus.
set(CPACK_DEBIAN_SUITE_PACKAGE_SUGGESTS
    "python3-nautilus, nemo-python, python3-caja, thunarx-python, gir1.2-thunarx-3.0")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# No maintainer scripts: CPack's ldconfig calls are taken out again (see the script).
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageWithoutScripts.cmake)
include(CPack)
