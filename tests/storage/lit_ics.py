#!/usr/bin/python3
# Reads an exported calendar the way a calendar program does, with the
# python3-icalendar library, and prints what it understood as JSON for the
# test to compare: the calendar's header, every event with its times, rule,
# texts and alarms, and the physical lines that break the format's rules.
# An event's end is the one a calendar draws: DTEND, or DTSTART + DURATION.
#   /usr/bin/python3 lit_ics.py FICHIER.ics
import json
import sys

import icalendar


# A date prints as 2026-12-16, a floating time as 2026-12-16T08:00:00, and a
# time in a zone with its offset (+00:00 for UTC).
def instant(valeur):
    return None if valeur is None else valeur.isoformat()


def texte(composant, nom):
    valeur = composant.get(nom)
    return None if valeur is None else str(valeur)


def main():
    with open(sys.argv[1], "rb") as fichier:
        octets = fichier.read()

    # RFC 5545: lines end with CR LF and hold at most 75 octets, a folded line
    # going on after a space; each must stay valid UTF-8 on its own.
    lignes_fautives = []
    corps = octets[:-2] if octets.endswith(b"\r\n") else octets
    for ligne in corps.split(b"\r\n"):
        fautes = []
        if len(ligne) > 75:
            fautes.append("plus de 75 octets")
        if b"\n" in ligne or b"\r" in ligne:
            fautes.append("fin de ligne nue")
        try:
            ligne.decode("utf-8")
        except UnicodeDecodeError:
            fautes.append("UTF-8 coupé")
        if fautes:
            lignes_fautives.append({"ligne": ligne.decode("utf-8", "replace"), "fautes": fautes})

    calendrier = icalendar.Calendar.from_ical(octets)
    evenements = []
    for evenement in calendrier.walk("VEVENT"):
        regle = evenement.get("RRULE")
        debut = evenement.decoded("DTSTART", None)
        fin = evenement.decoded("DTEND", None)
        duree = evenement.decoded("DURATION", None)
        if fin is None and duree is not None and debut is not None:
            fin = debut + duree
        alarmes = []
        for alarme in evenement.walk("VALARM"):
            declencheur = alarme.decoded("TRIGGER")
            alarmes.append({
                "action": texte(alarme, "ACTION"),
                "declencheur_s": declencheur.total_seconds(),
                "description": texte(alarme, "DESCRIPTION"),
            })
        evenements.append({
            "uid": texte(evenement, "UID"),
            "horodatage": instant(evenement.decoded("DTSTAMP", None)),
            "debut": instant(debut),
            "fin": instant(fin),
            "fin_et_duree": "DTEND" in evenement and "DURATION" in evenement,
            "regle": regle.to_ical().decode() if regle is not None else None,
            "resume": texte(evenement, "SUMMARY"),
            "description": texte(evenement, "DESCRIPTION"),
            "alarmes": alarmes,
        })

    sys.stdout.buffer.write(json.dumps({
        "version": texte(calendrier, "VERSION"),
        "prodid": texte(calendrier, "PRODID"),
        "lignes_fautives": lignes_fautives,
        "evenements": evenements,
    }, ensure_ascii=False, indent=1).encode("utf-8"))


main()
