#pragma once

#include <QDate>

#include <string>

// Data files as a user's desk holds them, written through the storage routines.

// A memo of 5000 bytes: lines of words separated by CR LF, as a typed memo is stored.
std::string memo_plein();

// The text of slot k (from 0) of a full page: 60 times one letter.
std::string action_pleine(std::size_t k);

// A day page with a memo of 5000 characters and thirteen slots of 60.
void ecrit_page_pleine(const QDate& date);

// A day page with a memo of one line and a slot at 10h00.
void ecrit_page_courte(const QDate& date);

// The file "ALARME" with `nombre` alarms, none of them ever due: every one is
// for a single date in the past, at every minute of the day in turn.
void ecrit_alarmes(int nombre);

// The twelve saints files, every day with a name.
void ecrit_saints();
