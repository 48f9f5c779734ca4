#pragma once

#include <string>

class QFileDialog;

// The sound the user picks in the open-file dialog, preset to `son` (as the
// records store it): the chosen path cut to the length the records hold, or
// `son` again when the dialog is cancelled. A path with a character the
// records' code page cannot hold would name no file once stored: it is
// refused, and the user is told why.
std::string choisit_son(QFileDialog* dialogue, const std::string& son);

inline constexpr const char* chemin_de_son_refuse =
    "Le chemin de ce son contient des caractères que TAVELORN ne peut pas enregistrer. "
    "Choisissez un son dont le nom et les dossiers n'en contiennent pas.";
