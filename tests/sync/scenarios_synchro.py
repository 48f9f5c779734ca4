#!/usr/bin/python3
# The program's sync command line from end to end: data folders written as
# the desk writes them, a real CalDAV server started here, a phone-like second
# client writing to it; the assertions read the desk's files byte by byte and
# the server's items.
#   scenarios_synchro.py radicale|xandikos TAVELORN [SCENARIO...]

import datetime
import pathlib
import subprocess
import sys
import tempfile
import traceback
import zoneinfo

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import bureau_et_serveur as b  # noqa: E402

J = b.aujourdhui() + datetime.timedelta(days=3)
J2 = b.aujourdhui() + datetime.timedelta(days=4)


def egal(obtenu, attendu, quoi):
    if obtenu != attendu:
        raise AssertionError(f"{quoi} : {obtenu!r}, attendu {attendu!r}")


def vrai(condition, quoi):
    if not condition:
        raise AssertionError(quoi)


def synchronise(programme, dossier, *options, code=0):
    obtenu, sortie, erreurs = programme.synchronise(dossier, *options)
    if obtenu != code:
        raise AssertionError(f"--synchroniser {' '.join(options)} : code {obtenu}, attendu {code} ; {sortie}{erreurs}")
    return erreurs


def ligne_francaise(erreurs):
    """One line or more, each "tavelorn : ..." in French."""
    lignes = erreurs.strip().splitlines()
    vrai(lignes and all(ligne.startswith("tavelorn : ") for ligne in lignes), f"message : {erreurs!r}")


def utc_de_local(jour, heure, minute):
    locale = datetime.datetime(jour.year, jour.month, jour.day, heure, minute,
                               tzinfo=zoneinfo.ZoneInfo(b.ZONE))
    return locale.astimezone(datetime.timezone.utc)


def dossier_rempli(contexte, nom):
    """A folder with two slots (one with a bell), a memo and a daily alarm."""
    dossier = contexte.travail / nom
    dossier.mkdir()
    b.ecrit_creneau(dossier, J, 0, "Réunion équipe")
    b.ecrit_creneau(dossier, J, 5, "Dentiste", cloche=True)
    b.ecrit_memo(dossier, J, "Courses\nPain, lait, œufs")
    b.ecrit_alarmes(dossier, [b.fiche_alarme("07:30", "Réveil")])
    return dossier


class Contexte:
    def __init__(self, serveur, programme, travail):
        self.serveur = serveur
        self.programme = programme
        self.travail = travail

    def agenda_neuf(self, nom):
        return self.serveur.nouvel_agenda(nom)


# ---- Scenarios ----------------------------------------------------------------


def premiere_synchro_puis_rien(c):
    """First sync into an empty calendar found from the server's root; the
    second sends nothing and changes no local byte."""
    a = dossier_rempli(c, "a")
    c.programme.configure(a, c.serveur.racine)
    synchronise(c.programme, a)
    client = b.caldav.DAVClient(url=c.serveur.racine, username=b.UTILISATEUR, password=b.MOT_DE_PASSE)
    noms = {str(agenda.name): str(agenda.url) for agenda in client.principal().calendars()}
    vrai("TAVELORN" in noms, f"agenda TAVELORN absent : {sorted(noms)}")
    adresse = noms["TAVELORN"]
    egal(b.resumes(adresse), ["Courses", "Dentiste", "Réunion équipe", "Réveil"], "résumés")
    avant_serveur = b.elements(adresse)
    avant_local = b.empreintes(a)
    du_premier = len(c.serveur.requetes())
    synchronise(c.programme, a)
    du_second = c.serveur.requetes()[du_premier:]
    egal(b.elements(adresse), avant_serveur, "éléments et ETags après une synchro sans changement")
    egal(b.empreintes(a), avant_local, "fichiers après une synchro sans changement")
    egal(b.ecritures(du_second), [], "écritures au serveur")
    # The server's token says "nothing new", credentials go with it.
    egal([r[0] for r in du_second], ["REPORT"], "requêtes d'une synchro sans changement")


def ajout_du_telephone(c):
    """Events added by the phone land in the slot of their hour; one edited
    here keeps its UID, its start and the place the desk does not show."""
    adresse = c.agenda_neuf("telephone")
    a = dossier_rempli(c, "a")
    c.programme.configure(a, adresse)
    synchronise(c.programme, a)
    telephone = b.Telephone(adresse)
    kine = telephone.ajoute("Kiné", utc_de_local(J2, 10, 30))
    telephone.ajoute("Anniversaire de Léa", utc_de_local(J2, 15, 0))
    synchronise(c.programme, a)
    egal(b.creneau(a, J2, 2), ("10h30 Kiné", False), "créneau de 10h")
    egal(b.creneau(a, J2, 7), ("Anniversaire de Léa", False), "créneau de 15h")
    vrai(len(b.uids(adresse)) == 6, f"éléments : {b.resumes(adresse)}")

    b.ecrit_creneau(a, J2, 2, "10h30 Kiné, dos")
    synchronise(c.programme, a)
    textes = [t for _, t in b.elements(adresse).values() if kine in b.proprietes(t, "UID")]
    egal(len(textes), 1, "éléments de l'UID du téléphone")
    egal(b.proprietes(textes[0], "SUMMARY"), ["Kiné, dos"], "résumé modifié ici")
    egal(b.proprietes(textes[0], "LOCATION"), ["Cabinet du 3e"], "lieu gardé")
    egal(len(b.uids(adresse)), 6, "nombre d'éléments")


def creneau_modifie_garde_son_uid(c):
    adresse = c.agenda_neuf("modifie")
    a = dossier_rempli(c, "a")
    c.programme.configure(a, adresse)
    synchronise(c.programme, a)
    avant = {t.split("SUMMARY:")[1].split("\r\n")[0]: (href, b.proprietes(t, "UID"))
             for href, (_, t) in b.elements(adresse).items()}
    b.ecrit_creneau(a, J, 0, "Réunion déplacée")
    synchronise(c.programme, a)
    apres = {t.split("SUMMARY:")[1].split("\r\n")[0]: (href, b.proprietes(t, "UID"))
             for href, (_, t) in b.elements(adresse).items()}
    egal(apres.get("Réunion déplacée"), avant["Réunion équipe"], "élément du créneau modifié (href, UID)")
    egal(len(apres), len(avant), "nombre d'éléments")
    vrai(not [r for r in c.serveur.requetes() if r[0] == "DELETE"], "une modification envoyée en suppression")


def deux_dossiers_synchronises(c, nom):
    """A filled folder and an empty one on a new calendar, each synced once."""
    adresse = c.agenda_neuf(nom)
    a = dossier_rempli(c, "a")
    bb = c.travail / "b"
    bb.mkdir()
    c.programme.configure(a, adresse)
    c.programme.configure(bb, adresse)
    synchronise(c.programme, a)
    synchronise(c.programme, bb)
    return adresse, a, bb


def deux_dossiers(c):
    """Typed in A seen in B; a bell set in B shows in A; an alarm deleted in A goes from B."""
    adresse, a, bb = deux_dossiers_synchronises(c, "deux")
    egal(b.creneau(bb, J, 0), ("Réunion équipe", False), "créneau tapé dans A, vu dans B")
    egal(b.creneau(bb, J, 5), ("Dentiste", True), "créneau à cloche de A, vu dans B")
    egal(b.memo(bb, J), "Courses\nPain, lait, œufs", "mémo de A, vu dans B")
    egal(b.textes_alarmes(bb), ["Réveil"], "alarme de A, vue dans B")

    b.ecrit_creneau(bb, J, 0, "Réunion équipe", cloche=True)
    synchronise(c.programme, bb)
    synchronise(c.programme, a)
    egal(b.creneau(a, J, 0), ("Réunion équipe", True), "cloche posée dans B, vue dans A")

    b.ecrit_alarmes(a, [])
    synchronise(c.programme, a)
    synchronise(c.programme, bb)
    egal(b.textes_alarmes(bb), [], "alarme supprimée dans A, encore dans B")
    egal(b.fichiers_du_jour(a, J), b.fichiers_du_jour(bb, J), "pages de A et B")


def conflit_serveur_arrete(c):
    """Both edit one slot while the server is down: both texts kept."""
    adresse = c.agenda_neuf("conflit")
    a = dossier_rempli(c, "a")
    bb = c.travail / "b"
    bb.mkdir()
    b.ecrit_creneau(a, J, 3, "Piscine")
    c.programme.configure(a, adresse)
    c.programme.configure(bb, adresse)
    synchronise(c.programme, a)
    synchronise(c.programme, bb)
    egal(b.creneau(bb, J, 3)[0], "Piscine", "créneau de A, vu dans B")
    c.serveur.arrete()
    b.ecrit_creneau(a, J, 3, "Piscine à 18h")
    b.ecrit_creneau(bb, J, 3, "Piscine annulée")
    ligne_francaise(synchronise(c.programme, a, code=1))
    c.serveur.demarre()
    synchronise(c.programme, a)
    synchronise(c.programme, bb)
    egal(b.creneau(bb, J, 3)[0], "Piscine annulée", "texte de B à sa place")
    texte = b.memo(bb, J)
    vrai("Modifié ailleurs :" in texte and "Piscine à 18h" in texte,
         f"texte de A absent du mémo de B : {texte!r}")
    vrai(texte.index("Modifié ailleurs :") < texte.index("Piscine à 18h"), f"mémo de B : {texte!r}")
    synchronise(c.programme, a)
    egal(b.fichiers_du_jour(a, J), b.fichiers_du_jour(bb, J), "pages de A et B après une synchro de chacun")
    resumes = b.resumes(adresse)
    egal(len(resumes), len(set(resumes)), f"résumés en double : {resumes}")


def premiere_synchro_elements_existants(c):
    """B's map removed: its next sync finds the items already there."""
    adresse, a, bb = deux_dossiers_synchronises(c, "existants")
    avant_serveur = b.uids(adresse)
    avant_local = b.fichiers_du_jour(bb, J), b.textes_alarmes(bb)
    (bb / "SYNCHRO").unlink()
    synchronise(c.programme, bb)
    egal(b.uids(adresse), avant_serveur, "UID du serveur")
    egal((b.fichiers_du_jour(bb, J), b.textes_alarmes(bb)), avant_local, "fichiers de B")
    synchronise(c.programme, a)
    egal(b.creneau(a, J, 0), ("Réunion équipe", False), "créneau de A")
    egal(b.textes_alarmes(a), ["Réveil"], "alarmes de A")


def serveur_vide(c):
    """A server that lost everything: nothing deleted until the user says so."""
    adresse = c.agenda_neuf("vide")
    a = dossier_rempli(c, "a")
    c.programme.configure(a, adresse)
    synchronise(c.programme, a)
    b.Telephone(adresse).supprime_tout()
    avant = b.empreintes(a)
    ligne_francaise(synchronise(c.programme, a, code=1))
    egal(b.empreintes(a), avant, "fichiers après une synchro refusée")
    egal(b.elements(adresse), {}, "le serveur vidé")
    synchronise(c.programme, a, "--accepter-suppressions")
    egal(b.creneau(a, J, 0), ("", False), "créneau après suppressions acceptées")
    egal(b.creneau(a, J, 5), ("", False), "créneau après suppressions acceptées")
    egal(b.textes_alarmes(a), [], "alarmes après suppressions acceptées")


def serveur_arrete(c):
    """A stopped server: exit 1 with a French line, nothing lost, the next run level."""
    adresse = c.agenda_neuf("arrete")
    a = dossier_rempli(c, "a")
    c.programme.configure(a, adresse)
    synchronise(c.programme, a)
    b.ecrit_creneau(a, J, 8, "Chorale")
    c.serveur.arrete()
    avant = b.empreintes(a)
    ligne_francaise(synchronise(c.programme, a, code=1))
    egal({k: v for k, v in b.empreintes(a).items() if k != "SYNCHRO"},
         {k: v for k, v in avant.items() if k != "SYNCHRO"}, "fichiers après une synchro sans serveur")
    c.serveur.demarre()
    synchronise(c.programme, a)
    vrai("Chorale" in b.resumes(adresse), f"résumés : {b.resumes(adresse)}")
    deja = len(c.serveur.requetes())
    synchronise(c.programme, a)
    egal(b.ecritures(c.serveur.requetes()[deja:]), [], "écritures d'une synchro sans changement")


def mot_de_passe_cache(c):
    """The password from standard input, never in a process's arguments or
    environment, a file of the folder or a message."""
    adresse = c.agenda_neuf("secret")
    a = dossier_rempli(c, "a")
    trace = c.travail / "trace"
    espion = ["strace", "-f", "-qq", "-v", "-s", "4096", "-e", "trace=execve", "-o", str(trace)]
    sorties = ""
    for arguments in (["--synchronisation", adresse, b.UTILISATEUR, str(a)], ["--synchroniser", str(a)]):
        code, sortie, erreurs = c.programme.lance(arguments, avant=espion)
        egal(code, 0, f"{arguments[0]} : {sortie}{erreurs}")
        sorties += sortie + erreurs + trace.read_text(errors="replace")
    vrai(b.MOT_DE_PASSE not in sorties, "mot de passe dans les arguments, l'environnement ou un message")
    fouille = subprocess.run(["grep", "-rl", "-F", b.MOT_DE_PASSE, str(a)], capture_output=True, text=True)
    egal(fouille.stdout, "", "fichiers du dossier contenant le mot de passe")


SCENARIOS = [premiere_synchro_puis_rien, ajout_du_telephone, creneau_modifie_garde_son_uid, deux_dossiers,
             conflit_serveur_arrete, premiere_synchro_elements_existants, serveur_vide, serveur_arrete,
             mot_de_passe_cache]


def main():
    logiciel, chemin = sys.argv[1], sys.argv[2]
    choisis = sys.argv[3:]
    echecs = []
    for scenario in SCENARIOS:
        if choisis and scenario.__name__ not in choisis:
            continue
        with tempfile.TemporaryDirectory(prefix="scenario-") as racine:
            travail = pathlib.Path(racine)
            serveur = b.Serveur(logiciel, travail / "serveur")
            serveur.demarre()
            contexte = Contexte(serveur, b.Programme(chemin, travail / "execution"), travail)
            try:
                scenario(contexte)
                print(f"PASS   {scenario.__name__}", flush=True)
            except Exception:
                echecs.append(scenario.__name__)
                print(f"FAIL!  {scenario.__name__}\n{traceback.format_exc()}", flush=True)
            finally:
                serveur.arrete()
    print(f"{len(echecs)} scénario(s) en échec : {' '.join(echecs)}" if echecs else "Tous les scénarios passent")
    return 1 if echecs else 0


if __name__ == "__main__":
    sys.exit(main())
