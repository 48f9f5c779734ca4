#!/usr/bin/python3
# The sync's rows of bench/mesure.sh, against a real Radicale started here.
# First sync of a folder into an empty calendar, against vdirsyncer pushing
# the same events (the items the program made, fetched back) as .ics files of
# a filesystem storage into another empty calendar, the two interleaved; then
# a sync with nothing changed: its CPU time and the requests Radicale logged,
# against vdirsyncer's sync with nothing changed.
#   mesure_synchro.py TAVELORN OUTILS_DES_TESTS MODELE TRAVAIL REPETITIONS
# MODELE: the data folder to sync (bench/donnees_synchro's). Prints
# "premiere_tavelorn premiere_vdirsyncer cpu_tavelorn cpu_vdirsyncer
# requetes_tavelorn requetes_vdirsyncer", times in ms, medians.

import pathlib
import resource
import shutil
import statistics
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, sys.argv[2])
import bureau_et_serveur as b  # noqa: E402


def chronometre(commande, **options):
    """Wall and CPU (user + system) milliseconds of a child process."""
    avant = resource.getrusage(resource.RUSAGE_CHILDREN)
    debut = time.monotonic()
    r = subprocess.run(commande, capture_output=True, **options)
    duree = (time.monotonic() - debut) * 1000
    apres = resource.getrusage(resource.RUSAGE_CHILDREN)
    if r.returncode != 0:
        raise RuntimeError(f"{commande[0]} : code {r.returncode} {r.stdout.decode()[-500:]}{r.stderr.decode()[-500:]}")
    return duree, (apres.ru_utime - avant.ru_utime + apres.ru_stime - avant.ru_stime) * 1000


def requetes_journalisees(journal, depuis):
    with open(journal, "rb") as f:
        f.seek(depuis)
        return sum(1 for ligne in f if b" request for " in ligne)


def configuration_vdirsyncer(dossier, fichiers, adresse):
    chemin = dossier / "vdirsyncer.conf"
    chemin.write_text(f'[general]\nstatus_path = "{dossier}/etat/"\n'
                      '[pair diary]\na = "fichiers"\nb = "serveur"\ncollections = null\n'
                      f'[storage fichiers]\ntype = "filesystem"\npath = "{fichiers}/"\nfileext = ".ics"\n'
                      f'[storage serveur]\ntype = "caldav"\nurl = "{adresse}"\n'
                      f'username = "{b.UTILISATEUR}"\npassword = "{b.MOT_DE_PASSE}"\n')
    return ["vdirsyncer", "-c", str(chemin)]


def main():
    tavelorn, modele, travail, repetitions = sys.argv[1], pathlib.Path(sys.argv[3]), pathlib.Path(sys.argv[4]), \
        int(sys.argv[5])
    serveur = b.Serveur("radicale", travail / "serveur", niveau_journal="info", avec_mandataire=False)
    serveur.demarre()
    programme = b.Programme(tavelorn, travail / "execution")
    journal = serveur.dossier / "journal"
    try:
        premieres = {"tavelorn": [], "vdirsyncer": []}
        cpu = {"tavelorn": [], "vdirsyncer": []}
        requetes = {}
        fichiers = travail / "ics"
        for i in range(repetitions):
            dossier = travail / f"donnees{i}"
            shutil.copytree(modele, dossier)
            adresse = serveur.nouvel_agenda(f"tavelorn{i}")
            programme.configure(dossier, adresse)
            commande = [tavelorn, "--synchroniser", str(dossier)]
            entree = (b.MOT_DE_PASSE + "\n").encode()
            premieres["tavelorn"].append(chronometre(commande, input=entree, env=programme.environnement)[0])
            if not fichiers.exists():
                fichiers.mkdir()
                for href, (_, texte) in b.elements(adresse).items():
                    (fichiers / href.rsplit("/", 1)[1]).write_text(texte)
            (travail / f"vdirsyncer{i}").mkdir()
            vdirsyncer = configuration_vdirsyncer(travail / f"vdirsyncer{i}", fichiers,
                                                  serveur.nouvel_agenda(f"vdirsyncer{i}"))
            chronometre(vdirsyncer + ["discover", "diary"])
            premieres["vdirsyncer"].append(chronometre(vdirsyncer + ["sync"])[0])

            # Nothing changed since: one sync of each, its CPU and its requests.
            for nom, appel in (("tavelorn", lambda: chronometre(commande, input=entree,
                                                                   env=programme.environnement)),
                               ("vdirsyncer", lambda: chronometre(vdirsyncer + ["sync"]))):
                depuis = journal.stat().st_size
                cpu[nom].append(appel()[1])
                time.sleep(0.2)  # the log's last line written
                requetes[nom] = requetes_journalisees(journal, depuis)
            shutil.rmtree(dossier)
        mediane = statistics.median
        print(mediane(premieres["tavelorn"]), mediane(premieres["vdirsyncer"]), mediane(cpu["tavelorn"]),
              mediane(cpu["vdirsyncer"]), requetes["tavelorn"], requetes["vdirsyncer"])
    finally:
        serveur.arrete()


if __name__ == "__main__":
    main()
