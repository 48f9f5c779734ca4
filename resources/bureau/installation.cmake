# ---- Installation and Debian package -------------------------------------
# cmake --install puts the organiser in the standard places; cpack -G DEB
# makes the package (see the README).

include(GNUInstallDirs)

set(dossier_programme ${CMAKE_INSTALL_LIBEXECDIR}/tavelorn)
set(dossier_partage ${CMAKE_INSTALL_DATADIR}/tavelorn)
set(dossier_bureau ${CMAKE_CURRENT_LIST_DIR})

install(TARGETS tavelorn tavelorn-saints RUNTIME DESTINATION ${dossier_programme})
install(TARGETS tavelorn_son LIBRARY DESTINATION ${dossier_programme})
# The compilers' version notes, as Debian's own packages leave them out;
# after the strip the package asks for, which keeps them.
install(CODE "
    foreach(binaire tavelorn tavelorn-saints tavelorn_son.so)
        execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment
                                \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${dossier_programme}/\${binaire}
                        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()")
install(FILES ${CMAKE_BINARY_DIR}/donnees/DOC.HLP ${CMAKE_BINARY_DIR}/donnees/coucou.wav
              ${CMAKE_BINARY_DIR}/donnees/papier.wav
        DESTINATION ${dossier_partage})

# The installed launcher finds the program and the shared files from its own
# place, so that the whole tree can be installed under any prefix.
file(RELATIVE_PATH vers_programme /${CMAKE_INSTALL_BINDIR} /${dossier_programme})
file(RELATIVE_PATH vers_partage /${CMAKE_INSTALL_BINDIR} /${dossier_partage})
set(PARTAGE "\${ici}/${vers_partage}")
set(PROGRAMME "\${ici}/${vers_programme}/tavelorn")
set(SAINTS "\${ici}/${vers_programme}/tavelorn-saints")
configure_file(${CMAKE_SOURCE_DIR}/main/tavelorn.in ${CMAKE_BINARY_DIR}/installation/tavelorn @ONLY)
install(PROGRAMS ${CMAKE_BINARY_DIR}/installation/tavelorn DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${dossier_bureau}/fr.tavelorn.Tavelorn.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${dossier_bureau}/fr.tavelorn.Tavelorn.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Debian wants the manual page and the changelog compressed, reproducibly
# (-n: no name nor time stamp in the header), and the licence terms beside
# the changelog.
set(dossier_documentation ${CMAKE_BINARY_DIR}/documentation)
set(documentation_compressee)
foreach(source tavelorn.1 changelog)
    add_custom_command(OUTPUT ${dossier_documentation}/${source}.gz
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${dossier_documentation}
                       COMMAND gzip -9n -c ${dossier_bureau}/${source} > ${dossier_documentation}/${source}.gz
                       DEPENDS ${dossier_bureau}/${source} VERBATIM)
    list(APPEND documentation_compressee ${dossier_documentation}/${source}.gz)
endforeach()
add_custom_target(documentation_compressee ALL DEPENDS ${documentation_compressee})
install(FILES ${dossier_documentation}/tavelorn.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${dossier_documentation}/changelog.gz ${dossier_bureau}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
foreach(taille 16 24 32 48 64 128 256)
    install(FILES ${CMAKE_BINARY_DIR}/resources/icones/${taille}/tavelorn.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${taille}x${taille}/apps)
endforeach()

add_test(NAME entree_de_bureau_valide
         COMMAND desktop-file-validate ${dossier_bureau}/fr.tavelorn.Tavelorn.desktop)
add_test(NAME metainfo_valide
         COMMAND appstreamcli validate --no-net ${dossier_bureau}/fr.tavelorn.Tavelorn.metainfo.xml)
add_test(NAME lanceur_installe COMMAND bash ${dossier_bureau}/verifie_installation.sh ${CMAKE_BINARY_DIR})
set_tests_properties(lanceur_installe PROPERTIES TIMEOUT 120)
# The package as cpack makes it, read by Debian's linter.
add_test(NAME paquet_accepte_par_lintian
         COMMAND bash ${dossier_bureau}/verifie_lintian.sh --construit ${CMAKE_BINARY_DIR})
set_tests_properties(paquet_accepte_par_lintian PROPERTIES TIMEOUT 600 COST 35
                     ENVIRONMENT "TAVELORN_DURCISSEMENT=${TAVELORN_DURCISSEMENT}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavelorn)
set(CPACK_PACKAGE_VENDOR "TAVELORN")
set(CPACK_PACKAGE_CONTACT "Équipe TAVELORN <equipe@tavelorn.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "organiseur de bureau : page du jour, agenda, alarmes et saints")
# Debian's lines of description hold at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION "Sur un bureau de marbre, une horloge et une calculatrice
surmontent la page du jour : date, semaine, saint à fêter, mémo et agenda
de 8 h à 20 h avec ses cloches ; un bloc-notes, des alarmes avec son et
message, l'éditeur des saints et une aide.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the libraries do not tell: the fonts the windows were drawn with, Qt's
# French dialogs and its platform plugins, and libsecret, which QtKeychain
# loads only when it runs; the saints of the first start and a sound server
# are welcome but not needed.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, qt6-translations-l10n, qt6-qpa-plugins, libsecret-1-0")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "calendar, pulseaudio | pipewire-pulse")
include(CPack)
