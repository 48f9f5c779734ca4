#!/usr/bin/python3
# The sync's rows of bench/mesure.sh, against real Radicale servers started
# here. First sync of a folder into an empty calendar, against vdirsyncer
# pushing the same events (the items the program made, fetched back) as .ics
# files of a filesystem storage into another empty calendar; then a sync with
# nothing changed: its CPU time and the requests Radicale logged, against
# vdirsyncer's sync with nothing changed. Each client has a server of its own,
# started for it: a server's first calendar fills more slowly than its later
# ones, which would favour whichever client came second; and the two take
# turns at going first.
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


class Mesures:
    def __init__(self, tavelorn, modele, travail):
        self.tavelorn, self.modele, self.travail = tavelorn, modele, travail
        self.programme = b.Programme(tavelorn, travail / "execution")
        self.fichiers = travail / "ics"  # vdirsyncer's side, made from the first run of the program
        self.premieres = {"tavelorn": [], "vdirsyncer": []}
        self.cpu = {"tavelorn": [], "vdirsyncer": []}
        self.requetes = {}

    def mesure(self, nom, i):
        serveur = b.Serveur("radicale", self.travail / f"serveur_{nom}{i}", niveau_journal="info",
                            avec_mandataire=False)
        serveur.demarre()
        try:
            adresse = serveur.nouvel_agenda(nom)
            synchronise = (self.prepare_tavelorn if nom == "tavelorn" else self.prepare_vdirsyncer)(adresse, i)
            self.premieres[nom].append(synchronise()[0])
            if nom == "tavelorn" and not self.fichiers.exists():
                self.fichiers.mkdir()
                for href, (_, texte) in b.elements(adresse).items():
                    (self.fichiers / href.rsplit("/", 1)[1]).write_text(texte)
            # Nothing changed since: one more sync, its CPU and its requests.
            journal = serveur.dossier / "journal"
            depuis = journal.stat().st_size
            self.cpu[nom].append(synchronise()[1])
            time.sleep(0.2)  # the log's last line written
            self.requetes[nom] = requetes_journalisees(journal, depuis)
        finally:
            serveur.arrete()
            shutil.rmtree(serveur.dossier)

    def prepare_tavelorn(self, adresse, i):
        dossier = self.travail / f"donnees{i}"
        shutil.copytree(self.modele, dossier)
        self.programme.configure(dossier, adresse)
        # A run reads again the files it found younger than two seconds: the
        # copy ages first, as files do between a user's syncs.
        time.sleep(2.5)
        commande = [self.tavelorn, "--synchroniser", str(dossier)]
        entree = (b.MOT_DE_PASSE + "\n").encode()
        return lambda: chronometre(commande, input=entree, env=self.programme.environnement)

    def prepare_vdirsyncer(self, adresse, i):
        dossier = self.travail / f"vdirsyncer{i}"
        dossier.mkdir()
        vdirsyncer = configuration_vdirsyncer(dossier, self.fichiers, adresse)
        chronometre(vdirsyncer + ["discover", "diary"])
        return lambda: chronometre(vdirsyncer + ["sync"])


def main():
    mesures = Mesures(sys.argv[1], pathlib.Path(sys.argv[3]), pathlib.Path(sys.argv[4]))
    for i in range(int(sys.argv[5])):
        # The program's items are vdirsyncer's files: it goes first once.
        for nom in ("tavelorn", "vdirsyncer") if i % 2 == 0 else ("vdirsyncer", "tavelorn"):
            mesures.mesure(nom, i)
    mediane = statistics.median
    print(mediane(mesures.premieres["tavelorn"]), mediane(mesures.premieres["vdirsyncer"]),
          mediane(mesures.cpu["tavelorn"]), mediane(mesures.cpu["vdirsyncer"]),
          mesures.requetes["tavelorn"], mesures.requetes["vdirsyncer"])


if __name__ == "__main__":
    main()
