#pragma once

// Shared by the QTest programs of the core, which run without a window: a
// sound player that records, and the data files as bytes.

#include "systeme/son.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QTest>
#include <string>
#include <vector>

// Records every sound asked for instead of playing it.
class LecteurEnregistreur : public LecteurSon
{
public:
    void joue(const std::string& chemin) override { joues.push_back(chemin); }
    std::vector<std::string> joues;
};

// A file's bytes, or "<absent>" when it cannot be read.
QByteArray lit_fichier(const QString& nom);
// Empties `dossier` of everything, folders, hidden files and dangling links
// included: each test starts from a bare data directory.
void vide_le_dossier(const QString& dossier);
// Writes the file whole; a failure fails the test.
void ecrit_fichier(const QString& nom, const QByteArray& octets);
// Creates the folder and an empty file in it; returns the file's path.
QString fichier_vide(const QString& dossier, const QString& nom);
// Reads the configuration of the data directory, the current directory.
void lit_la_configuration();
// Starts the real program on the offscreen platform in `dossier`.
void demarre_hors_ecran(QProcess& programme, const QString& executable, const QString& dossier);
// Fills the file system of the current directory with a file "bourrage".
void remplit_le_disque();

#define TAV_TEST_NOYAU_MAIN(Classe)                    \
    int main(int argc, char** argv)                    \
    {                                                  \
        QCoreApplication application(argc, argv);      \
        Classe test;                                   \
        QTEST_SET_MAIN_SOURCE_PATH                     \
        return QTest::qExec(&test, argc, argv);        \
    }
