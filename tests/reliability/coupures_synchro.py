#!/usr/bin/python3
# A sync killed at its system calls, through strace, against a real Radicale:
# after each kill the data files are each whole (as before the sync, as after
# it, or a day file it makes still empty), a restarted sync exits 0 and leaves
# the folder as an uncut sync does, and the server holds no UID and no
# summary twice.
#
# The sync both sends (a slot edited, a memo typed, an alarm deleted) and
# receives (two events added and one edited by a phone). Every call that
# changes a file (write, rename, fsync, unlink...) from the first connection
# on is a kill point; of the others (reads, network, opens), an evenly spaced
# sample, so that the run stays within minutes.
#   coupures_synchro.py TAVELORN DOSSIER_DES_OUTILS [NOMBRE_D_ECHANTILLONS]

import collections
import datetime
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, sys.argv[2])
import bureau_et_serveur as b  # noqa: E402

ECRITURES = {"write", "writev", "pwrite64", "rename", "renameat", "renameat2", "fsync", "fdatasync", "unlink",
             "unlinkat", "ftruncate", "link", "linkat"}
AUTRES = {"openat", "read", "close", "connect", "sendto", "sendmsg", "recvfrom", "recvmsg", "fstat", "newfstatat"}


# A day file the sync makes is first opened empty, as the desk opens one.
VIDES = {".ENG": bytes(b.TAILLE_AGENDA), ".TAV": b""}


def donnees(dossier):
    """The data files: everything but the sync's own map and settings and the temporaries."""
    return {p.name: p.read_bytes() for p in sorted(pathlib.Path(dossier).iterdir())
            if p.is_file() and not p.name.startswith(("SYNCHRO", ".tavelorn-tmp-"))}


def points_de_coupure(trace, dossier, echantillons):
    """(name, rank) of the calls from the first connection on; rank counts
    per thread, as strace's injections do. The calls that change the data
    folder are all taken, the others sampled."""
    forme = re.compile(r"^(\d+) +([a-z_0-9]+)\(")
    rangs = collections.Counter()
    ecritures, autres = [], []
    connecte = False
    for ligne in pathlib.Path(trace).read_text(errors="replace").splitlines():
        m = forme.match(ligne)
        if not m:
            continue
        tache, nom = m.groups()
        rangs[(tache, nom)] += 1
        connecte = connecte or (nom == "connect" and "127.0.0.1" in ligne)
        if connecte:
            sur_le_dossier = str(dossier) in ligne
            (ecritures if nom in ECRITURES and sur_le_dossier else autres).append((nom, rangs[(tache, nom)]))
    pas = max(1, len(autres) // max(1, echantillons))
    return list(dict.fromkeys(ecritures + autres[::pas]))


def main():
    programme_chemin = sys.argv[1]
    echantillons = int(sys.argv[3]) if len(sys.argv) > 3 else 40
    with tempfile.TemporaryDirectory(prefix="coupures-synchro-") as racine:
        travail = pathlib.Path(racine)
        serveur = b.Serveur("radicale", travail / "serveur")
        serveur.demarre()
        programme = b.Programme(programme_chemin, travail / "execution")
        try:
            return essaie(serveur, programme, travail, echantillons)
        finally:
            serveur.arrete()


def synchronise(programme, dossier, avant=()):
    return programme.lance(["--synchroniser", str(dossier)], avant=avant)


def essaie(serveur, programme, travail, echantillons):
    jour = b.aujourdhui() + datetime.timedelta(days=2)
    adresse = serveur.nouvel_agenda("coupures")
    modele = travail / "modele"
    modele.mkdir()
    for creneau in range(4):
        b.ecrit_creneau(modele, jour, creneau, f"Rendez-vous n° {creneau + 1}", cloche=creneau == 1)
    b.ecrit_memo(modele, jour, "Liste\nPain, lait, œufs")
    b.ecrit_alarmes(modele, [b.fiche_alarme("07:30", "Réveil"), b.fiche_alarme("12:00", "Déjeuner")])
    programme.configure(modele, adresse)
    code, sortie, erreurs = synchronise(programme, modele)
    if code != 0:
        print(f"première synchro : code {code} {sortie}{erreurs}")
        return 1
    # What the killed syncs have to do, on both sides.
    b.ecrit_creneau(modele, jour, 0, "Rendez-vous déplacé")
    b.ecrit_memo(modele, jour + datetime.timedelta(days=1), "Appeler le plombier")
    b.ecrit_alarmes(modele, [b.fiche_alarme("07:30", "Réveil")])
    telephone = b.Telephone(adresse)
    debut = datetime.datetime.combine(jour, datetime.time(13, 0))
    telephone.ajoute("Cantine", debut)
    telephone.ajoute("Kiné", debut + datetime.timedelta(days=1, minutes=30))
    objet = next(o for o in telephone.agenda.objects(load_objects=True) if "Rendez-vous n° 3" in o.data)
    objet.data = objet.data.replace("Rendez-vous n° 3", "Rendez-vous n° 3 (salle B)")
    objet.save()

    serveur.arrete()
    stockage = serveur.dossier / "agendas"
    stockage_modele = travail / "agendas_modele"
    shutil.copytree(stockage, stockage_modele)
    serveur.demarre()

    def remet():
        serveur.arrete()
        shutil.rmtree(stockage)
        shutil.copytree(stockage_modele, stockage)
        serveur.demarre()
        dossier = travail / "essai"
        shutil.rmtree(dossier, ignore_errors=True)
        shutil.copytree(modele, dossier)
        return dossier

    # The uncut sync: what each file may become, and the calls to cut.
    dossier = remet()
    trace = travail / "trace"
    noms = ",".join(sorted(ECRITURES | AUTRES))
    code, sortie, erreurs = synchronise(programme, dossier, ["strace", "-f", "-qq", "-y", "-o", str(trace),
                                                             "-e", f"trace={noms}"])
    if code != 0:
        print(f"synchro non coupée : code {code} {sortie}{erreurs}")
        return 1
    avant, apres = donnees(modele), donnees(dossier)
    if avant == apres:
        print("la synchro non coupée n'a rien changé aux fichiers")
        return 1
    points = points_de_coupure(trace, dossier, echantillons)
    print(f"{len(points)} points de coupure", flush=True)

    echecs, tues = [], 0
    for nom, rang in points:
        dossier = remet()
        injection = f"inject={nom}:signal=SIGKILL:when={rang}"
        code, _, _ = synchronise(programme, dossier, ["strace", "-f", "-qq", "-o", "/dev/null",
                                                      "-e", f"trace={nom}", "-e", injection])
        tues += code != 0
        abimes = [n for n, octets in donnees(dossier).items()
                  if octets not in (avant.get(n), apres.get(n), None if n in avant else VIDES.get(n[-4:]))]
        abimes += [n for n in avant.keys() & apres.keys() if n not in donnees(dossier)]
        code, sortie, erreurs = synchronise(programme, dossier)
        raisons = []
        if abimes:
            raisons.append(f"fichiers abîmés {abimes}")
        if code != 0:
            raisons.append(f"reprise : code {code} {erreurs.strip()}")
        elif donnees(dossier) != apres:
            raisons.append("reprise : fichiers différents de ceux d'une synchro non coupée "
                           f"{sorted(n for n in apres if donnees(dossier).get(n) != apres[n])}")
        resumes, identifiants = b.resumes(adresse), b.uids(adresse)
        if len(set(resumes)) != len(resumes) or len(set(identifiants)) != len(identifiants):
            raisons.append(f"doublons sur le serveur : {resumes}")
        if raisons:
            echecs.append(f"{injection} : {' ; '.join(raisons)}")
            print(f"FAIL!  {echecs[-1]}", flush=True)
    print(f"synchro coupée : {len(points)} points, {tues} tuées, {len(echecs)} en échec")
    return 1 if echecs or tues == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
