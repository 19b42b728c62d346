# Run by cpack after it made the package (CPACK_POST_BUILD_SCRIPTS). CPack gives any package with a
# library below /usr/lib a postinst and a postrm that run ldconfig; ours are private libraries,
# reached through the run path, which ldconfig never looks at. Repacked without those two scripts,
# the package runs nothing as root when it is installed or removed. A script of any other text is
# left alone, and the build fails, so that nothing is dropped unseen.
set(expected_postinst "#!/bin/sh\n\nset -e\n\nif [ \"$1\" = \"configure\" ]; then\n\tldconfig\nfi\n")
set(expected_postrm "#!/bin/sh\n\nset -e\n\nif [ \"$1\" = \"remove\" ]; then\n\tldconfig\nfi\n")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree ${package}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb --raw-extract ${package} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  foreach(name postinst postrm)
    if(NOT EXISTS ${tree}/DEBIAN/${name})
      continue()
    endif()
    file(READ ${tree}/DEBIAN/${name} text)
    if(NOT text STREQUAL expected_${name})
      message(FATAL_ERROR "${package}: its ${name} does more than run ldconfig:\n${text}")
    endif()
    file(REMOVE ${tree}/DEBIAN/${name})
  endforeach()
  execute_process(COMMAND dpkg-deb --root-owner-group --build ${tree} ${package}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
