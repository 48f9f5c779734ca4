# The user's part of synchro_bureau.sh: the desk set up for the sync through
# its dialogs, typed into, fed by a phone, cut from its server, and a second
# desk whose bell rings on the first. Mouse and keys go through xdotool, the
# texts shown are read through the accessibility bus, the files byte by byte.

import base64
import datetime
import os
import pathlib
import signal
import subprocess
import sys
import threading
import time
import zoneinfo

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "sync"))
import bureau_et_serveur as bs  # noqa: E402
import pyatspi  # noqa: E402

TRAVAIL = pathlib.Path(os.environ["TRAVAIL"])
SORTIES = pathlib.Path(os.environ["SORTIES"])
LANCEUR = os.environ["LANCEUR"]
TITRE_BUREAU = "TAVELORN 2.32"
MAUVAIS_MOT_DE_PASSE = "pas-le-bon-2024"
# Seconds between automatic syncs: long enough for a sync asked for to be
# told apart from the next automatic one.
PERIODE = 20
ZONE = zoneinfo.ZoneInfo(bs.ZONE)
# A Monday morning, on both desks' clocks.
JOUR = datetime.date(2026, 12, 14)
DEPART = datetime.datetime(2026, 12, 14, 10, 0, 0, tzinfo=ZONE)

# Client places of the desk.
MARQUE = (227 + 8, 116 + 8)
MOT_MENU = (240, 438)
CORNE_GAUCHE = (29, 405)
CORNE_DROITE = (377, 405)
CRENEAU_X = 311
HEURE_X = 244


def creneau_y(k):
    """Slot k (0 for 08h00)."""
    return 147 + 23 + 18 * k + 8


def heure_y(k):
    return 147 + 22 + 18 * k + 7


# What a screen reader met, kept with a failure.
def arbre(n, profondeur=0):
    lignes = [f"{'  ' * profondeur}{n.getRoleName()} {n.name!r} {n.description!r}"]
    for enfant in n:
        if enfant is not None:
            lignes += arbre(enfant, profondeur + 1)
    return lignes


def echoue(message):
    try:
        for a in applications():
            (SORTIES / f"arbre-{a.get_process_id()}.txt").write_text("\n".join(arbre(a)))
    except Exception:
        pass
    subprocess.run(["import", "-window", "root", str(SORTIES / "echec.png")], capture_output=True)
    print("ÉCHEC : " + message, file=sys.stderr)
    sys.exit(1)


T0 = time.monotonic()


def etape(texte):
    print(f"t0+{time.monotonic() - T0:.1f} s : {texte}", flush=True)


def attends(trouve, quoi, delai=20):
    fin = time.monotonic() + delai
    while time.monotonic() < fin:
        resultat = trouve()
        if resultat:
            return resultat
        time.sleep(0.2)
    echoue(quoi + f" (attendu {delai} s)")


# ---- Hands: xdotool on client places --------------------------------------------


def xdotool(*arguments):
    return subprocess.run(["xdotool", *map(str, arguments)], capture_output=True, text=True).stdout


class Fenetre:
    def __init__(self, ident):
        self.ident = ident
        infos = subprocess.run(["xwininfo", "-id", ident], capture_output=True, text=True).stdout
        valeurs = dict(l.strip().split(":", 1) for l in infos.splitlines() if ":" in l)
        self.x = int(valeurs["Absolute upper-left X"])
        self.y = int(valeurs["Absolute upper-left Y"])
        self.largeur = int(valeurs["Width"])
        self.hauteur = int(valeurs["Height"])

    def clique(self, x, y, fois=1):
        xdotool("mousemove", self.x + x, self.y + y, "click", "--repeat", fois, "--delay", 80, 1)
        time.sleep(0.3)


def fenetres_visibles():
    return xdotool("search", "--onlyvisible", "--name", "").split()


def fenetres_nommees(titre):
    return xdotool("search", "--onlyvisible", "--name", f"^{titre}$").split()


def attends_fenetre(titre, sauf=()):
    return Fenetre(attends(lambda: [f for f in fenetres_nommees(titre) if f not in sauf][-1:], f"fenêtre « {titre} »")[0])


def attends_disparition(titre):
    attends(lambda: not fenetres_nommees(titre), f"la fenêtre « {titre} » reste ouverte", 10)


def fenetre_de_taille(largeur, hauteur):
    for ident in fenetres_visibles():
        geometrie = xdotool("getwindowgeometry", "--shell", ident)
        if f"WIDTH={largeur}\n" in geometrie and f"HEIGHT={hauteur}\n" in geometrie:
            return [ident]
    return []


def tape(texte):
    # From its input, never its arguments: the passwords are watched for there.
    subprocess.run(["xdotool", "type", "--delay", "25", "--file", "-"], input=texte.encode(), capture_output=True)
    time.sleep(0.2)


def touche(*touches):
    xdotool("key", *touches)
    time.sleep(0.2)


# ---- Eyes: the accessibility bus --------------------------------------------------


def applications():
    return [a for a in pyatspi.Registry.getDesktop(0) if a is not None]


def descendant(racine, condition):
    racine.clear_cache()
    return pyatspi.utils.findDescendant(racine, lambda n: n is not None and condition(n))


def texte_montre(application, fragment):
    """A label of the application that shows `fragment`; its whole text."""
    trouve = descendant(application, lambda n: n.getRole() == pyatspi.ROLE_LABEL and fragment in (n.name or ""))
    return trouve.name if trouve else None


def etat_de_la_marque(application):
    """The sync mark's tooltip, as a screen reader reads it."""
    debuts = ("Synchronis", "Pas encore")
    marque = descendant(application, lambda n: (n.description or "").startswith(debuts))
    return marque.description if marque else None


def texte_du_creneau(application, k):
    champ = descendant(application, lambda n: n.name == f"Agenda {8 + k:02d}h00")
    return champ.queryText().getText(0, -1) if champ else None


# ---- The desks --------------------------------------------------------------------


class Bureau:
    """A desk on a data folder of its own, its wall clock set through a file."""

    lances = []

    def __init__(self, nom):
        self.nom = nom
        self.dossier = TRAVAIL / f"donnees-{nom}"
        self.dossier.mkdir()
        self.horloge = TRAVAIL / f"horloge-{nom}"
        self.regle_horloge(DEPART)

    def regle_horloge(self, instant):
        decalage = int(instant.timestamp() - time.time())
        nouvelle = self.horloge.with_suffix(".nouvelle")
        nouvelle.write_text(f"{decalage:+d}\n")
        nouvelle.replace(self.horloge)

    def lance(self):
        autres_fenetres = fenetres_nommees(TITRE_BUREAU)
        autres_applications = {a.get_process_id() for a in applications()}
        environnement = dict(os.environ, TZ=bs.ZONE, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                             TAVELORN_PERIODE_SYNCHRO=str(PERIODE),
                             FAKETIME_TIMESTAMP_FILE=str(self.horloge), FAKETIME_NO_CACHE="1",
                             FAKETIME_DONT_FAKE_MONOTONIC="1", LD_PRELOAD=os.environ["BIBLIOTHEQUE_FAKETIME"])
        for variable in ("QT_QPA_PLATFORM", "FAKETIME"):
            environnement.pop(variable, None)
        with open(TRAVAIL / f"programme-{self.nom}.log", "wb") as journal:
            self.processus = subprocess.Popen([LANCEUR, str(self.dossier)], stdout=journal,
                                              stderr=subprocess.STDOUT, env=environnement)
        Bureau.lances.append(self)
        self.fenetre = attends_fenetre(TITRE_BUREAU, autres_fenetres)
        self.application = attends(
            lambda: [a for a in applications() if a.get_process_id() not in autres_applications
                     and descendant(a, lambda n: n.name == "Agenda 08h00")][:1],
            f"le bureau {self.nom} sur le bus d'accessibilité")[0]

    def au_premier_plan(self):
        xdotool("windowactivate", "--sync", self.fenetre.ident)
        xdotool("windowraise", self.fenetre.ident)
        time.sleep(0.3)
        self.fenetre = Fenetre(self.fenetre.ident)

    def clique(self, x, y, fois=1):
        self.fenetre.clique(x, y, fois)

    def ecrit_creneau(self, k, texte):
        self.clique(CRENEAU_X, creneau_y(k))
        touche("ctrl+a")
        tape(texte)

    def tourne_la_page(self, corne):
        self.clique(*corne)

    def creneau(self, k):
        return bs.creneau(self.dossier, JOUR, k)

    def attends_etat(self, condition, quoi, delai=20):
        return attends(lambda: (lambda e: e if e and condition(e) else None)(etat_de_la_marque(self.application)),
                       f"{quoi} (la marque dit : {etat_de_la_marque(self.application)!r})", delai)

    def synchronise_maintenant(self):
        """Through the mark's menu, once no run goes on (the entry is greyed
        meanwhile). Its last row is the entry, under the state's lines."""
        self.attends_etat(lambda e: not e.startswith("Synchronisation en cours"), "la fin de la synchronisation")
        avant = set(fenetres_visibles())
        self.clique(*MARQUE)
        menu = Fenetre(attends(lambda: [f for f in fenetres_visibles() if f not in avant], "le menu de la marque", 5)[-1])
        menu.clique(menu.largeur // 2, menu.hauteur - 12)
        attends(lambda: menu.ident not in fenetres_visibles(), "le menu de la marque reste ouvert", 5)


# ---- Where the password must not be -----------------------------------------------


def formes_du_secret(mot_de_passe):
    return [mot_de_passe.encode(), mot_de_passe.encode("utf-16-le"),
            base64.b64encode(f"{bs.UTILISATEUR}:{mot_de_passe}".encode())]


def processus_du_test():
    """This run's processes: those under the script that started it (other
    runs on the machine may use the same password)."""
    parents = {}
    for processus in pathlib.Path("/proc").glob("[0-9]*"):
        try:
            etat = (processus / "stat").read_text()
        except OSError:
            continue
        parents.setdefault(int(etat.rsplit(")", 1)[1].split()[1]), []).append(processus)
    trouves, a_voir = [], [os.getppid()]
    while a_voir:
        for enfant in parents.get(a_voir.pop(), []):
            trouves.append(enfant)
            a_voir.append(int(enfant.name))
    return trouves


class GuetteurDeLignesDeCommande(threading.Thread):
    """The arguments of every process of the run and the desks' environments,
    read all the time the test runs: a sync child lives a fraction of a second."""

    def __init__(self):
        super().__init__(daemon=True)
        self.vus = []
        self.enfants_de_synchro = set()
        self.fin = threading.Event()

    def run(self):
        secrets = formes_du_secret(bs.MOT_DE_PASSE) + formes_du_secret(MAUVAIS_MOT_DE_PASSE)
        while not self.fin.is_set():
            for processus in processus_du_test():
                try:
                    arguments = (processus / "cmdline").read_bytes()
                    environnement = (processus / "environ").read_bytes() if b"tavelorn" in arguments else b""
                except OSError:
                    continue
                if b"--synchroniser-pour-le-bureau" in arguments:
                    self.enfants_de_synchro.add(processus.name)
                if any(s in arguments or s in environnement for s in secrets):
                    self.vus.append(arguments.replace(b"\0", b" ").decode(errors="replace"))
            time.sleep(0.05)


def fichiers_avec_le_secret(*dossiers):
    secrets = formes_du_secret(bs.MOT_DE_PASSE) + formes_du_secret(MAUVAIS_MOT_DE_PASSE)
    trouves = []
    for dossier in dossiers:
        for chemin in pathlib.Path(dossier).rglob("*"):
            if chemin.is_file() and not chemin.is_symlink():
                contenu = chemin.read_bytes()
                if any(s in contenu for s in secrets):
                    trouves.append(str(chemin))
    return trouves


# ---- What the sound server played -------------------------------------------------


def son_entendu_depuis(instant):
    """Whether a slice of 50 ms after `instant` (time.time()) was loud."""
    frequence = int(os.environ["FREQUENCE_ENREGISTREMENT"])
    debut = float(os.environ["DEBUT_ENREGISTREMENT"])
    octets = pathlib.Path(os.environ["ENREGISTREMENT"]).read_bytes()
    premier = max(0, int((instant - debut) * frequence)) * 2
    echantillons = memoryview(octets[premier:len(octets) - len(octets) % 2]).cast("h")
    tranche = frequence // 20
    for k in range(0, len(echantillons) - tranche, tranche):
        morceau = echantillons[k:k + tranche]
        if (sum(e * e for e in morceau) / tranche) ** 0.5 / 32768 > 0.02:
            return True
    return False


# ---- The scenario -----------------------------------------------------------------


def utc(heure, minute=0):
    return datetime.datetime(JOUR.year, JOUR.month, JOUR.day, heure, minute, tzinfo=ZONE).astimezone(datetime.timezone.utc)


def reglage_par_les_dialogues(a, serveur):
    etape("1. réglage par Menu Général → Configuration → Synchro")
    a.clique(*MOT_MENU)
    menu = Fenetre(attends(lambda: fenetre_de_taille(132, 232), "le menu général", 5)[0])
    menu.clique(66, 97)
    configuration = attends_fenetre("CONFIGURATION")
    configuration.clique(180 + 29, 360 + 15)
    dialogue = attends_fenetre("SYNCHRONISATION")
    adresse, utilisateur, mot_de_passe = (285, 21), (285, 51), (285, 81)
    tester, enregistrer, fermer = (54, 150), (158, 150), (366, 150)
    dialogue.clique(*adresse)
    tape(serveur.racine)
    dialogue.clique(*utilisateur)
    tape(bs.UTILISATEUR)
    dialogue.clique(*mot_de_passe)
    tape(MAUVAIS_MOT_DE_PASSE)
    dialogue.clique(*tester)
    refus = attends(lambda: texte_montre(a.application, "a refusé l'accès"), "le refus du mauvais mot de passe")
    attendu = (f"Le serveur 127.0.0.1:{serveur.port} a refusé l'accès : "
               "nom d'utilisateur ou mot de passe incorrect.")
    if refus != attendu:
        echoue(f"refus montré « {refus} », attendu « {attendu} »")
    if (a.dossier / "SYNCHRO.CFG").exists():
        echoue("SYNCHRO.CFG écrit après un refus")
    dialogue.clique(*mot_de_passe)
    touche("ctrl+a")
    tape(bs.MOT_DE_PASSE)
    dialogue.clique(*tester)
    attends(lambda: texte_montre(a.application, "Serveur joint : aucun agenda d'événements."), "le serveur joint")
    dialogue.clique(*enregistrer)
    attends(lambda: texte_montre(a.application, "Synchronisation réglée."), "« Synchronisation réglée. »")
    if not (a.dossier / "SYNCHRO.CFG").exists():
        echoue("SYNCHRO.CFG absent après « Enregistrer »")
    dialogue.clique(*fermer)
    attends_disparition("SYNCHRONISATION")
    configuration.clique(73 + 49, 352 + 23)
    attends_disparition("CONFIGURATION")
    # The general menu stays open under its dialogs.
    menu.clique(66, 204)
    attends(lambda: not fenetre_de_taille(132, 232), "le menu général reste ouvert", 5)
    a.attends_etat(lambda e: e.startswith("Synchronisé à "), "la première synchronisation")
    client = bs.caldav.DAVClient(url=serveur.racine, username=bs.UTILISATEUR, password=bs.MOT_DE_PASSE)
    agendas = client.principal().calendars()
    if [c.name for c in agendas] != ["TAVELORN"]:
        echoue(f"agendas du serveur : {[c.name for c in agendas]}, attendu le seul « TAVELORN »")
    return str(agendas[0].url)


def creneau_tape_au_bureau(a, adresse):
    etape("2. un créneau tapé au bureau part au serveur")
    a.ecrit_creneau(0, "Visite du notaire")
    a.tourne_la_page(CORNE_DROITE)
    a.tourne_la_page(CORNE_GAUCHE)
    if a.creneau(0) != ("Visite du notaire", False):
        echoue(f"08h00 du 14 enregistré au tour de page : {a.creneau(0)}")
    attends(lambda: "Visite du notaire" in bs.resumes(adresse), "« Visite du notaire » lu par le téléphone")
    objet = [t for _, t in bs.elements(adresse).values() if "Visite du notaire" in t][0]
    if bs.proprietes(objet, "DTSTART")[0] not in (utc(8).strftime("%Y%m%dT%H%M%SZ"), "20261214T080000"):
        echoue(f"« Visite du notaire » commence à {bs.proprietes(objet, 'DTSTART')}")


def fin_d_une_synchronisation(serveur):
    """Waits for a run to reach the server, then for it to fall silent."""
    avant = len(serveur.requetes())
    attends(lambda: len(serveur.requetes()) > avant, "une synchronisation automatique", PERIODE + 10)
    while True:
        vues = len(serveur.requetes())
        time.sleep(0.7)
        if len(serveur.requetes()) == vues:
            return


def evenements_du_telephone(a, serveur, telephone):
    etape("3. un événement du téléphone arrive par « Synchroniser maintenant »")
    # Just after an automatic run, the next one is a whole period away.
    fin_d_une_synchronisation(serveur)
    a.attends_etat(lambda e: e.startswith("Synchronisé à "), "la marque au repos")
    telephone.ajoute("Dentiste Noël", utc(10))
    a.synchronise_maintenant()
    attends(lambda: a.creneau(2) == ("Dentiste Noël", False), "« Dentiste Noël » à 10h00 avant la synchronisation "
            f"automatique (fichier : {a.creneau(2)})", PERIODE // 2)
    attends(lambda: texte_du_creneau(a.application, 2) == "Dentiste Noël", "« Dentiste Noël » montré à 10h00")
    octets = bs.agenda(a.dossier, JOUR)[2 * bs.LARGEUR_ACTION:3 * bs.LARGEUR_ACTION]
    if bytes(octets) != "Dentiste Noël".encode("cp1252").ljust(bs.LARGEUR_ACTION, b"\0"):
        echoue(f"octets du créneau de 10h00 : {bytes(octets)!r}")

    etape("3. un second arrive à la synchronisation automatique")
    telephone.ajoute("Pharmacie", utc(12))
    attends(lambda: a.creneau(4) == ("Pharmacie", False), "« Pharmacie » à 12h00 sans rien demander", PERIODE + 15)
    attends(lambda: texte_du_creneau(a.application, 4) == "Pharmacie", "« Pharmacie » montré à 12h00")


def serveur_coupe(a, serveur, adresse):
    etape("4. le serveur figé au milieu d'une synchronisation, puis arrêté")
    os.kill(serveur.processus.pid, signal.SIGSTOP)
    a.synchronise_maintenant()
    a.attends_etat(lambda e: e.startswith("Synchronisation en cours"), "la synchronisation en cours")
    a.ecrit_creneau(6, "Appel au garage")
    a.tourne_la_page(CORNE_DROITE)
    attends(lambda: texte_montre(a.application, "Mardi"), "la page du mardi après un tour de page", 5)
    if a.creneau(6) != ("Appel au garage", False):
        echoue(f"14h00 du 14 non enregistré au tour de page : {a.creneau(6)}")
    a.tourne_la_page(CORNE_GAUCHE)
    attends(lambda: texte_montre(a.application, "Lundi"), "la page du lundi", 5)
    if not etat_de_la_marque(a.application).startswith("Synchronisation en cours"):
        echoue(f"la synchronisation figée a fini : {etat_de_la_marque(a.application)!r}")
    serveur.processus.kill()
    serveur.arrete()
    # The run cut, then the one the save asked for meanwhile, which finds no server.
    raison = f"Synchronisation en attente : Le serveur 127.0.0.1:{serveur.port} est injoignable : connexion refusée"
    attente = "\nVos changements partiront à la prochaine synchronisation."
    etat = a.attends_etat(lambda e: e.startswith(raison) and e.endswith(attente), "l'attente dite par la marque")
    a.synchronise_maintenant()
    a.attends_etat(lambda e: e == etat, "l'attente redite après « Synchroniser maintenant »")

    etape("4. le serveur revenu reçoit ce qui attendait")
    serveur.demarre()
    attends(lambda: "Appel au garage" in bs.resumes(adresse), "« Appel au garage » sur le serveur revenu", PERIODE + 15)
    a.attends_etat(lambda e: e.startswith("Synchronisé à ") and "\n" not in e, "la marque apaisée", PERIODE + 10)


def cloche_d_un_autre_bureau(a, adresse):
    etape("5. un second bureau, son mot de passe demandé au démarrage")
    # The page turns before made their sound; from now on none is due.
    calme_depuis = time.time()
    b = Bureau("b")
    commande = subprocess.run([LANCEUR, "--synchronisation", adresse, bs.UTILISATEUR,
                               str(b.dossier)], input=(bs.MOT_DE_PASSE + "\n").encode(), capture_output=True,
                              env=dict(os.environ, QT_QPA_PLATFORM="offscreen", TZ=bs.ZONE), timeout=60)
    if commande.returncode != 0:
        echoue(f"--synchronisation du second dossier : {commande.stdout}{commande.stderr}")
    b.lance()
    xdotool("windowmove", b.fenetre.ident, 560, 40)
    attends_fenetre("Synchronisation")
    tape(bs.MOT_DE_PASSE)
    touche("Return")
    attends_disparition("Synchronisation")
    b.au_premier_plan()
    attends(lambda: b.creneau(4) == ("Pharmacie", False), "les créneaux du serveur sur le second bureau")

    etape("5. une cloche posée au second bureau sonne au premier")
    b.clique(HEURE_X, heure_y(4), 2)
    if b.creneau(4) != ("Pharmacie", True):
        echoue(f"la cloche de 12h00 du second bureau : {b.creneau(4)}")
    attends(lambda: any("BEGIN:VALARM" in t for _, t in bs.elements(adresse).values() if "Pharmacie" in t),
            "la cloche de « Pharmacie » sur le serveur")
    attends(lambda: a.creneau(4) == ("Pharmacie", True), "la cloche de 12h00 dans le fichier du premier bureau",
            PERIODE + 10)
    # Nothing rang meanwhile: what is heard next is the bell.
    if son_entendu_depuis(calme_depuis):
        echoue("un son avant l'heure de la cloche")
    saut = time.time()
    a.regle_horloge(datetime.datetime(2026, 12, 14, 11, 59, 57, tzinfo=ZONE))
    attends(lambda: son_entendu_depuis(saut), "la cloche de 12h00 sur le premier bureau", 50)
    etape("   cloche entendue")
    return b


def main():
    guetteur = GuetteurDeLignesDeCommande()
    guetteur.start()
    serveur = bs.Serveur("radicale", TRAVAIL / "serveur")
    serveur.demarre()
    try:
        a = Bureau("a")
        a.lance()
        adresse = reglage_par_les_dialogues(a, serveur)
        creneau_tape_au_bureau(a, adresse)
        evenements_du_telephone(a, serveur, bs.Telephone(adresse))
        serveur_coupe(a, serveur, adresse)
        b = cloche_d_un_autre_bureau(a, adresse)
        guetteur.fin.set()
        guetteur.join()
        # A watch that never met a sync run would prove nothing.
        if not guetteur.enfants_de_synchro:
            echoue("aucune synchronisation vue parmi les processus")
        if guetteur.vus:
            echoue(f"mot de passe dans les arguments ou l'environnement de : {sorted(set(guetteur.vus))}")
        etape(f"   {len(guetteur.enfants_de_synchro)} synchronisations vues, aucune avec le mot de passe en argument")
        trouves = fichiers_avec_le_secret(a.dossier, b.dossier, os.environ["HOME"])
        if trouves:
            echoue(f"mot de passe écrit dans : {trouves}")
        for bureau in (a, b):
            if bureau.processus.poll() is not None:
                echoue(f"le bureau {bureau.nom} s'est arrêté (code {bureau.processus.returncode})")
        etape("fin")
    finally:
        for bureau in Bureau.lances:
            bureau.processus.terminate()
            bureau.processus.wait(10)
        serveur.arrete()


main()
