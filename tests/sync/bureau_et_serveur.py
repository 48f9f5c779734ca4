# The pieces the sync scenarios, the sync kill run and the bench share: a real
# CalDAV server behind a proxy that counts its requests, a phone-like second
# client, data folders written and read byte by byte as the desk keeps them,
# and the program's sync command line. Everything listens on 127.0.0.1.

import datetime
import hashlib
import http.client
import http.server
import os
import pathlib
import shutil
import socket
import subprocess
import threading
import time
import uuid
import xml.etree.ElementTree as ET

import caldav
import requests

UTILISATEUR = "alice"
MOT_DE_PASSE = "sel-de-guerande-1871"
ZONE = "Europe/Paris"

TAILLE_AGENDA = 806
LARGEUR_ACTION = 61
TAILLE_ALARME = 283


def port_libre():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def attend_ecoute(port, processus, journal):
    for _ in range(300):
        if processus.poll() is not None:
            raise RuntimeError(f"le serveur s'est arrêté au démarrage : {pathlib.Path(journal).read_text()}")
        with socket.socket() as s:
            if s.connect_ex(("127.0.0.1", port)) == 0:
                return
        time.sleep(0.05)
    raise RuntimeError("le serveur n'écoute pas")


class Mandataire:
    """Passes each request on to the server and keeps its method and path."""

    def __init__(self, port, port_serveur):
        self.requetes = []
        mandataire = self

        class Relais(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def relaie(self):
                longueur = int(self.headers.get("Content-Length", 0))
                corps = self.rfile.read(longueur) if longueur else None
                mandataire.requetes.append((self.command, self.path))
                entetes = {k: v for k, v in self.headers.items() if k.lower() != "connection"}
                try:
                    liaison = http.client.HTTPConnection("127.0.0.1", port_serveur, timeout=60)
                    liaison.request(self.command, self.path, body=corps, headers=entetes)
                    reponse = liaison.getresponse()
                    contenu = reponse.read()
                except OSError:
                    # The server gone: the client sees the connection cut, as without a proxy.
                    self.close_connection = True
                    self.connection.shutdown(socket.SHUT_RDWR)
                    return
                self.send_response_only(reponse.status, reponse.reason)
                for cle, valeur in reponse.getheaders():
                    if cle.lower() not in ("content-length", "connection", "transfer-encoding"):
                        self.send_header(cle, valeur)
                self.send_header("Content-Length", str(len(contenu)))
                self.end_headers()
                self.wfile.write(contenu)

            do_GET = do_PUT = do_DELETE = do_PROPFIND = do_REPORT = do_OPTIONS = relaie
            do_MKCALENDAR = do_MKCOL = do_PROPPATCH = do_HEAD = do_POST = relaie

        class Serveur(http.server.ThreadingHTTPServer):
            allow_reuse_address = True
            daemon_threads = True

            def handle_error(self, requete, adresse):
                pass  # a client killed mid-request, on purpose

        self.serveur = Serveur(("127.0.0.1", port), Relais)
        self.fil = threading.Thread(target=self.serveur.serve_forever, daemon=True)
        self.fil.start()

    def arrete(self):
        self.serveur.shutdown()
        self.serveur.server_close()


def ecritures(requetes):
    """The requests that change the server."""
    return [r for r in requetes if r[0] in ("PUT", "DELETE", "MKCALENDAR", "PROPPATCH", "MOVE", "COPY")]


class Serveur:
    """A real Radicale (with a users file) or Xandikos (open to anyone), its
    collections in `dossier`, reached through a counting proxy; or straight,
    for measures."""

    def __init__(self, logiciel, dossier, niveau_journal="warning", avec_mandataire=True):
        self.logiciel = logiciel
        self.dossier = pathlib.Path(dossier)
        self.dossier.mkdir(parents=True, exist_ok=True)
        self.niveau_journal = niveau_journal
        self.avec_mandataire = avec_mandataire
        self.port_serveur = port_libre()
        self.port = port_libre() if avec_mandataire else self.port_serveur
        self.processus = None
        self.mandataire = None

    @property
    def racine(self):
        return f"http://127.0.0.1:{self.port}/"

    def commande(self):
        stockage = self.dossier / "agendas"
        if self.logiciel == "xandikos":
            return ["xandikos", "--defaults", "-d", str(stockage), "-l", "127.0.0.1", "-p", str(self.port_serveur)]
        utilisateurs = self.dossier / "utilisateurs"
        utilisateurs.write_text(f"{UTILISATEUR}:{MOT_DE_PASSE}\n")
        configuration = self.dossier / "configuration"
        configuration.write_text(
            f"[server]\nhosts = 127.0.0.1:{self.port_serveur}\n"
            f"[auth]\ntype = htpasswd\nhtpasswd_filename = {utilisateurs}\nhtpasswd_encryption = plain\ndelay = 0\n"
            "[rights]\ntype = owner_only\n"
            f"[storage]\nfilesystem_folder = {stockage}\n"
            f"[logging]\nlevel = {self.niveau_journal}\n")
        return ["radicale", "--config", str(configuration)]

    def demarre(self):
        journal = self.dossier / "journal"
        with open(journal, "ab") as sortie:
            self.processus = subprocess.Popen(self.commande(), stdout=sortie, stderr=subprocess.STDOUT)
        attend_ecoute(self.port_serveur, self.processus, journal)
        if self.avec_mandataire:
            self.mandataire = Mandataire(self.port, self.port_serveur)

    def arrete(self):
        if self.mandataire:
            self.mandataire.arrete()
            self.mandataire = None
        if self.processus and self.processus.poll() is None:
            self.processus.terminate()
            try:
                self.processus.wait(10)
            except subprocess.TimeoutExpired:
                self.processus.kill()
                self.processus.wait()
        self.processus = None

    def requetes(self):
        return self.mandataire.requetes

    def nouvel_agenda(self, nom):
        """A new empty calendar of the user; its address."""
        client = caldav.DAVClient(url=self.racine, username=UTILISATEUR, password=MOT_DE_PASSE)
        agenda = client.principal().make_calendar(name=nom, cal_id=nom)
        return str(agenda.url)


# ---- What the server holds ------------------------------------------------------

DAV = "{DAV:}"


def elements(adresse):
    """href -> (etag, item text) of every item of the calendar."""
    authentification = (UTILISATEUR, MOT_DE_PASSE)
    reponse = requests.request(
        "PROPFIND", adresse, auth=authentification, headers={"Depth": "1", "Content-Type": "application/xml"},
        data='<?xml version="1.0"?><propfind xmlns="DAV:"><prop><getetag/></prop></propfind>')
    reponse.raise_for_status()
    resultat = {}
    base = requests.utils.urlparse(adresse).path
    for r in ET.fromstring(reponse.content).iter(DAV + "response"):
        href = r.find(DAV + "href").text
        etag = r.find(f".//{DAV}getetag")
        if href.rstrip("/") == base.rstrip("/") or etag is None or not href.endswith(".ics"):
            continue
        texte = requests.get(requests.compat.urljoin(adresse, href), auth=authentification)
        texte.raise_for_status()
        resultat[href] = (etag.text, texte.content.decode("utf-8"))
    return resultat


def proprietes(texte, nom):
    """The values of property `nom` of the item's VEVENTs, lines unfolded."""
    lignes = texte.replace("\r\n ", "").replace("\r\n\t", "").replace("\n ", "").splitlines()
    valeurs = []
    dans_evenement = False
    for ligne in lignes:
        if ligne == "BEGIN:VEVENT":
            dans_evenement = True
        elif ligne == "END:VEVENT":
            dans_evenement = False
        elif dans_evenement and (ligne.startswith(nom + ":") or ligne.startswith(nom + ";")):
            valeur = ligne.split(":", 1)[1]
            valeurs.append(valeur.replace("\\,", ",").replace("\\;", ";").replace("\\n", "\n").replace("\\\\", "\\"))
    return valeurs


def resumes(adresse):
    return sorted(s for _, texte in elements(adresse).values() for s in proprietes(texte, "SUMMARY"))


def uids(adresse):
    return sorted(u for _, texte in elements(adresse).values() for u in proprietes(texte, "UID"))


# ---- The phone: a second client writing to the server -----------------------------


class Telephone:
    def __init__(self, adresse):
        self.client = caldav.DAVClient(url=adresse, username=UTILISATEUR, password=MOT_DE_PASSE)
        self.agenda = caldav.Calendar(client=self.client, url=adresse)

    def ajoute(self, resume, debut_utc, duree=datetime.timedelta(hours=1), uid=None):
        uid = uid or str(uuid.uuid4())
        fin = debut_utc + duree
        forme = "%Y%m%dT%H%M%SZ"
        self.agenda.save_event(
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//essai//telephone//FR\r\nBEGIN:VEVENT\r\n"
            f"UID:{uid}\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:{debut_utc.strftime(forme)}\r\n"
            f"DTEND:{fin.strftime(forme)}\r\nSUMMARY:{resume}\r\nLOCATION:Cabinet du 3e\r\n"
            "END:VEVENT\r\nEND:VCALENDAR\r\n")
        return uid

    def objet(self, uid):
        return self.agenda.event_by_uid(uid)

    def supprime_tout(self):
        for objet in self.agenda.objects():
            objet.delete()


# ---- The desk's data files, byte by byte ------------------------------------------


def cp1252(texte):
    return texte.encode("cp1252")


def nom_jour(jour):
    return f"{jour.day:02d}_{jour.month:02d}_{jour.year % 100:02d}"


def lit_octets(chemin):
    try:
        return pathlib.Path(chemin).read_bytes()
    except FileNotFoundError:
        return None


def agenda(dossier, jour):
    octets = lit_octets(pathlib.Path(dossier) / (nom_jour(jour) + ".ENG"))
    return bytearray(octets if octets else bytes(TAILLE_AGENDA))


def ecrit_creneau(dossier, jour, creneau, texte, cloche=False):
    """Slot `creneau` (0 for 08h00 .. 12 for 20h00) of a page, as the desk saves it."""
    fiche = agenda(dossier, jour)
    champ = cp1252(texte).ljust(LARGEUR_ACTION, b"\0")
    fiche[creneau * LARGEUR_ACTION:(creneau + 1) * LARGEUR_ACTION] = champ
    fiche[13 * LARGEUR_ACTION + creneau] = 1 if cloche else 0
    base = pathlib.Path(dossier) / nom_jour(jour)
    if not (base.with_suffix(".TAV")).exists():
        (base.with_suffix(".TAV")).write_bytes(b"")
    (base.with_suffix(".ENG")).write_bytes(bytes(fiche))


def creneau(dossier, jour, creneau):
    """(text, bell) of a slot."""
    fiche = agenda(dossier, jour)
    champ = bytes(fiche[creneau * LARGEUR_ACTION:(creneau + 1) * LARGEUR_ACTION])
    return champ.split(b"\0")[0].decode("cp1252"), fiche[13 * LARGEUR_ACTION + creneau] != 0


def ecrit_memo(dossier, jour, texte):
    (pathlib.Path(dossier) / (nom_jour(jour) + ".TAV")).write_bytes(cp1252(texte.replace("\n", "\r\n")) + b"\0")


def memo(dossier, jour):
    octets = lit_octets(pathlib.Path(dossier) / (nom_jour(jour) + ".TAV")) or b""
    return octets.replace(b"\0", b"").decode("cp1252").replace("\r\n", "\n")


def fiche_alarme(heure, texte, repete=1, date="", frequence=0, son="coucou.wav"):
    son_octets = cp1252(son)
    return (cp1252(heure).ljust(6, b"\0") + cp1252(texte).ljust(201, b"\0") + bytes([1, repete])
            + cp1252(date).ljust(11, b"\0") + frequence.to_bytes(2, "little")
            + (bytes([len(son_octets)]) + son_octets).ljust(61, b"\0"))


def ecrit_alarmes(dossier, fiches):
    (pathlib.Path(dossier) / "ALARME").write_bytes(b"".join(fiches))


def textes_alarmes(dossier):
    octets = lit_octets(pathlib.Path(dossier) / "ALARME") or b""
    return [octets[k + 6:k + 207].split(b"\0")[0].decode("cp1252") for k in range(0, len(octets), TAILLE_ALARME)]


def empreintes(dossier):
    """SHA-256 of every file of the folder."""
    return {p.name: hashlib.sha256(p.read_bytes()).hexdigest()
            for p in sorted(pathlib.Path(dossier).iterdir()) if p.is_file()}


def fichiers_du_jour(dossier, jour):
    base = pathlib.Path(dossier) / nom_jour(jour)
    return lit_octets(base.with_suffix(".TAV")), lit_octets(base.with_suffix(".ENG"))


# ---- The program's sync command line ----------------------------------------------


class Programme:
    def __init__(self, chemin, execution):
        self.chemin = chemin
        self.environnement = dict(os.environ, TZ=ZONE, LC_ALL="C.UTF-8", QT_QPA_PLATFORM="offscreen",
                                  XDG_RUNTIME_DIR=str(execution))
        self.environnement.pop("DISPLAY", None)
        pathlib.Path(execution).mkdir(mode=0o700, parents=True, exist_ok=True)

    def lance(self, arguments, mot_de_passe=MOT_DE_PASSE, avant=()):
        environnement = self.environnement
        if avant:
            # LeakSanitizer cannot work under a tracer such as strace: a
            # sanitized program looks for leaks in the untraced runs only.
            asan = environnement.get("ASAN_OPTIONS", "")
            environnement = dict(environnement, ASAN_OPTIONS=(asan + ":" if asan else "") + "detect_leaks=0")
        r = subprocess.run(list(avant) + [self.chemin] + arguments, input=(mot_de_passe + "\n").encode(),
                           capture_output=True, env=environnement, timeout=300)
        return r.returncode, r.stdout.decode("utf-8", "replace"), r.stderr.decode("utf-8", "replace")

    def configure(self, dossier, adresse):
        code, sortie, erreurs = self.lance(["--synchronisation", adresse, UTILISATEUR, str(dossier)])
        if code != 0:
            raise AssertionError(f"--synchronisation {adresse} : code {code}, {sortie}{erreurs}")

    def synchronise(self, dossier, *options):
        return self.lance(["--synchroniser", *options, str(dossier)])


def aujourdhui():
    return datetime.date.today()
