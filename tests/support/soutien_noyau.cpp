/*
 * Prepares the current directory, which the core tests use as their data directory, and reads or
 * writes its files as raw bytes. Checks made here with QVERIFY and QCOMPARE count as failures of
 * the test that is running.
 */
#include "tests/support/soutien_noyau.h"

#include "storage/fichiers.h"

#include <QDir>
#include <QFile>

QByteArray lit_fichier(const QString& nom)
{
    QFile fichier(nom);
    return fichier.open(QIODevice::ReadOnly) ? fichier.readAll() : QByteArray("<absent>");
}

void vide_le_dossier(const QString& dossier)
{
    const QDir ici(dossier);
    // The System filter is what brings dangling links into the listing.
    for (const QFileInfo& entree : ici.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // isDir follows links, so a link to a folder is removed as a link and the folder it points
        // to keeps its contents.
        if (entree.isDir() && !entree.isSymLink())
            QDir(entree.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entree.absoluteFilePath());
    }
}

void ecrit_fichier(const QString& nom, const QByteArray& octets)
{
    QFile fichier(nom);
    QVERIFY(fichier.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(fichier.write(octets), octets.size());
}

void remplit_le_disque()
{
    QFile bourrage(QStringLiteral("bourrage"));
    // Unbuffered, so that a full disk shows in what write returns.
    QVERIFY(bourrage.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray page(4096, 'b');
    while (bourrage.write(page) == page.size()) {
    }
    // When fewer than 4096 bytes remain, a page no longer fits; single bytes use up the rest.
    while (bourrage.write("b", 1) == 1) {
    }
}

QString fichier_vide(const QString& dossier, const QString& nom)
{
    QDir().mkpath(dossier);
    const QString chemin = dossier + QLatin1Char('/') + nom;
    ecrit_fichier(chemin, QByteArray());
    return chemin;
}

void demarre_hors_ecran(QProcess& programme, const QString& executable, const QString& dossier)
{
    programme.setWorkingDirectory(dossier);
    QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
    environnement.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    programme.setProcessEnvironment(environnement);
    programme.start(executable, {});
    QVERIFY(programme.waitForStarted());
}

void lit_la_configuration()
{
    fixe_repertoire_donnees();
    ouvre_config();
    lit_config();
    ferme_config();
}
