#include "tests/support/soutien_noyau.h"

#include "systeme/son_differe.h"

#include <QFile>

// The sound stack enters the process with the first sound, not before.

namespace {

bool bibliotheque_chargee(const char* nom)
{
    QFile cartes(QStringLiteral("/proc/self/maps"));
    return cartes.open(QIODevice::ReadOnly) && cartes.readAll().contains(nom);
}

} // namespace

class TestSonDiffere : public QObject
{
    Q_OBJECT

private slots:
    void module_charge_au_premier_son()
    {
        LecteurSonDiffere lecteur(QStringLiteral(MODULE_SON));
        QVERIFY(!bibliotheque_chargee("libQt6Multimedia"));
        QVERIFY(!bibliotheque_chargee("libsndfile"));
        lecteur.joue("/nulle/part.wav");
        QVERIFY(bibliotheque_chargee("libQt6Multimedia"));
        QVERIFY(bibliotheque_chargee("libsndfile"));
        lecteur.joue("/nulle/part.wav");
    }

    // Silence, never a failure of the action that rang.
    void sans_module_silence()
    {
        LecteurSonDiffere lecteur(QStringLiteral("/nulle/part/tavelorn_son.so"));
        lecteur.joue("/nulle/part.wav");
        lecteur.joue("/nulle/part.wav");
    }
};

TAV_TEST_NOYAU_MAIN(TestSonDiffere)
#include "test_son_differe.moc"
