# `cmake --install` for a package: the programs, the loader library, the demo writer, and the
# manual page and bash completion that calstation-cli makes from its own command definitions.
#
# The programs load the loader library from their own folder only, so programs and library
# lie together in lib/calstation; bin/ holds links to them (the programs find their folder
# through the link's target).
include(GNUInstallDirs)
set(calstation_program_dir ${CMAKE_INSTALL_LIBDIR}/calstation)

foreach(program calstation calstation-cli ecusim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${calstation_program_dir})
    install(CODE "
      file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
      file(CREATE_LINK \"../${calstation_program_dir}/${program}\"
           \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\" SYMBOLIC)")
  endif()
endforeach()
if(TARGET romwriter)
  install(TARGETS romwriter LIBRARY DESTINATION ${calstation_program_dir}
                            RUNTIME DESTINATION ${calstation_program_dir})
endif()

# The documents need the program to run on the build machine.
if(TARGET calstation-cli AND NOT CMAKE_CROSSCOMPILING)
  set(cli_docs ${CMAKE_BINARY_DIR}/doc)
  add_custom_command(
    OUTPUT ${cli_docs}/calstation-cli.1 ${cli_docs}/calstation-cli.bash
    COMMAND ${CMAKE_COMMAND} -E make_directory ${cli_docs}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:calstation-cli> -DARGS=--help-man
            -DOUT=${cli_docs}/calstation-cli.1 -P ${CMAKE_SOURCE_DIR}/cmake/run_to_file.cmake
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:calstation-cli> "-DARGS=--completion\;bash"
            -DOUT=${cli_docs}/calstation-cli.bash -P ${CMAKE_SOURCE_DIR}/cmake/run_to_file.cmake
    DEPENDS calstation-cli ${CMAKE_SOURCE_DIR}/cmake/run_to_file.cmake
    COMMENT "calstation-cli manual page and bash completion")
  add_custom_target(calstation-cli-docs ALL
                    DEPENDS ${cli_docs}/calstation-cli.1 ${cli_docs}/calstation-cli.bash)
  install(FILES ${cli_docs}/calstation-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${cli_docs}/calstation-cli.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME calstation-cli)
endif()
