#!/usr/bin/env python3
"""Includes run downward: a folder includes only from its own floor or a
lower one, and folders of one floor never include each other in a circle.

Usage: sens_des_includes.py <source root>
"""
import pathlib
import re
import sys

# From the system up to the desk.
ETAGES = {
    "systeme": 1,
    "calendar": 2,
    "storage": 3,
    "resources": 3,
    "sync": 4,
    "controles": 4,
    "session": 5,
    "widgets": 5,
    "saints": 5,
    "config": 5,
    "alarms": 5,
    "info": 5,
    "main": 6,
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]+"', re.MULTILINE)


def aretes(racine):
    """(file, from folder, to folder) for every include of another folder."""
    for dossier in ETAGES:
        for fichier in sorted((racine / dossier).rglob("*")):
            if fichier.suffix not in (".h", ".cpp"):
                continue
            for cible in INCLUDE.findall(fichier.read_text(encoding="utf-8", errors="replace")):
                if cible != dossier:
                    yield fichier.relative_to(racine), dossier, cible


def circuit(graphe):
    """One circle of the graph as a list of folders, or None."""
    etat = {}

    def visite(noeud, chemin):
        etat[noeud] = "en cours"
        for suivant in sorted(graphe.get(noeud, ())):
            if etat.get(suivant) == "en cours":
                return chemin[chemin.index(suivant):] + [suivant]
            if suivant not in etat:
                trouve = visite(suivant, chemin + [suivant])
                if trouve:
                    return trouve
        etat[noeud] = "fini"
        return None

    for noeud in sorted(graphe):
        if noeud not in etat:
            trouve = visite(noeud, [noeud])
            if trouve:
                return trouve
    return None


def main():
    racine = pathlib.Path(sys.argv[1])
    fautes = []
    graphe = {}
    for fichier, source, cible in aretes(racine):
        if cible not in ETAGES:
            fautes.append(f"{fichier} inclut {cible}/, qui n'est d'aucun étage")
        elif ETAGES[cible] > ETAGES[source]:
            fautes.append(f"{fichier} inclut {cible}/, plus haut que {source}/")
        else:
            graphe.setdefault(source, set()).add(cible)
    boucle = circuit(graphe)
    if boucle:
        fautes.append("les dossiers s'incluent en rond : " + " -> ".join(boucle))
    for faute in fautes:
        print(faute)
    if fautes:
        return 1
    print(f"includes vers le bas seulement, sans circuit, dans {len(ETAGES)} dossiers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
