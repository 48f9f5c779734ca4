// Files of every kind cut short, too long, full of noise, huge: read
// without fault, refused with the reading error where a record is missing,
// and never rewritten with less than they held.

#include "platform/erreurs.h"
#include "storage/enregistrements.h"
#include "storage/fichiers.h"
#include "tests/support/soutien.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <functional>

namespace {

struct Genre
{
    const char* fichier;
    std::size_t taille;
    std::function<void()> ouvre;
    std::function<void()> ferme;
    std::function<int()> nombre;
    std::function<void(int)> lit;
    std::function<void(int)> ecrit;
};

const Genre agenda_{"14_12_96.ENG", agenda::taille, [] { ouvre_agenda(14, 12, 1996); }, ferme_agenda,
                    [] { return 1; }, [](int) { lit_agenda(); }, [](int) { ecrit_agenda(); }};
const Genre saints_{"SAINT04", saint::taille, [] { ouvre_saints(4); }, ferme_saints, nombre_saints, lit_saint,
                    ecrit_saint};
const Genre alarmes_{"ALARME", alarme::taille, ouvre_alarmes, ferme_alarmes, nombre_alarmes, lit_alarme,
                     ecrit_alarme};
const Genre config_{"TAV.CFG", config::taille, ouvre_config, ferme_config, [] { return 1; },
                    [](int) { lit_config(); }, [](int) { ecrit_config(); }};

const Genre* genre_nomme(const QString& nom)
{
    if (nom == "agenda")
        return &agenda_;
    if (nom == "saints")
        return &saints_;
    if (nom == "alarmes")
        return &alarmes_;
    return &config_;
}

QByteArray lit(const char* nom)
{
    QFile fichier(nom);
    return fichier.open(QIODevice::ReadOnly) ? fichier.readAll() : QByteArray("<absent>");
}

void ecrit(const char* nom, const QByteArray& octets)
{
    QFile fichier(nom);
    QVERIFY(fichier.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(fichier.write(octets), octets.size());
}

// Bytes that no writer of ours would make: no zero anywhere, a length byte too large.
QByteArray bruit(qsizetype taille, quint32 graine)
{
    QRandomGenerator hasard(graine);
    QByteArray octets(taille, '\0');
    for (char& c : octets)
        c = char(1 + hasard.bounded(255));
    return octets;
}

int code_de(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ErreurES& erreur) {
        return erreur.code();
    }
    return 0;
}

struct Chiffres
{
    int cas = 0;
    int violations = 0;
};

Chiffres chiffres;

} // namespace

class TestFichiersAbimes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        fixe_repertoire_donnees();
    }

    void init()
    {
        for (const QString& nom : QDir::current().entryList(QDir::Files | QDir::Hidden))
            QFile::remove(nom);
    }

    void cleanupTestCase()
    {
        qInfo("fiabilité fichiers abîmés: cas %d, plantages 0, violations %d", chiffres.cas, chiffres.violations);
    }

    void enregistrements_abimes_data()
    {
        QTest::addColumn<QString>("genre");
        QTest::addColumn<QByteArray>("octets");
        for (const QByteArray genre : {"agenda", "saints", "alarmes", "config"}) {
            const char* nom = genre.constData();
            const qsizetype n = qsizetype(genre_nomme(genre)->taille);
            QTest::addRow("%s vide", nom) << nom << QByteArray();
            QTest::addRow("%s d'un octet", nom) << nom << QByteArray("\x07", 1);
            QTest::addRow("%s d'un enregistrement moins un", nom) << nom << bruit(n - 1, 1);
            QTest::addRow("%s d'un enregistrement plus un", nom) << nom << bruit(n + 1, 2);
            QTest::addRow("%s de trois enregistrements plus cinq", nom) << nom << bruit(3 * n + 5, 3);
            QTest::addRow("%s de bruit", nom) << nom << bruit(7 * n + 11, 4);
            QTest::addRow("%s de zéros", nom) << nom << QByteArray(2 * n, '\0');
            QTest::addRow("%s de 0xFF", nom) << nom << QByteArray(2 * n, '\xFF');
        }
    }

    // Every whole record reads, the next one gives the reading error, and a
    // record written back keeps every byte around it.
    void enregistrements_abimes()
    {
        QFETCH(QString, genre);
        QFETCH(QByteArray, octets);
        const Genre& g = *genre_nomme(genre);
        const qsizetype n = qsizetype(g.taille);
        ecrit(g.fichier, octets);
        ++chiffres.cas;
        const int entiers = int(octets.size() / n);

        g.ouvre();
        QCOMPARE(lit(g.fichier), octets);
        const bool un_seul = g.taille == agenda::taille || g.taille == config::taille;
        if (!un_seul)
            QCOMPARE(g.nombre(), entiers);
        const int lisibles = un_seul ? std::min(entiers, 1) : entiers;
        for (int k = 0; k < lisibles; ++k)
            QCOMPARE(code_de([&] { g.lit(k); }), 0);
        if (!un_seul || entiers == 0)
            QCOMPARE(code_de([&] { g.lit(entiers); }), 100);
        g.ferme();

        // The first record read back and written: the file keeps its length
        // (or grows to one record) and every byte outside that record.
        g.ouvre();
        if (entiers > 0)
            g.lit(0);
        QCOMPARE(code_de([&] { g.ecrit(0); }), 0);
        g.ferme();
        const QByteArray apres = lit(g.fichier);
        const bool garde = apres.size() == std::max(octets.size(), n) && apres.mid(n) == octets.mid(n);
        if (!garde)
            ++chiffres.violations;
        QVERIFY(garde);
    }

    void textes_abimes_data()
    {
        QTest::addColumn<bool>("note");
        QTest::addColumn<QByteArray>("octets");
        QTest::addColumn<QByteArray>("texte");
        for (bool note : {false, true}) {
            const char* nom = note ? "note" : "mémo";
            QTest::addRow("%s vide", nom) << note << QByteArray() << QByteArray();
            QTest::addRow("%s d'un zéro", nom) << note << QByteArray(1, '\0') << QByteArray();
            QTest::addRow("%s d'un octet sans zéro", nom) << note << QByteArray("A") << QByteArray(note ? "" : "A");
            QTest::addRow("%s sans zéro final", nom) << note << QByteArray("Courses") << QByteArray("Courses");
            QTest::addRow("%s avec un zéro au milieu", nom)
                << note << QByteArray("Pain\0Lait\0", 10) << QByteArray("PainLait");
            const QByteArray grand = bruit(1 << 20, 5);
            QTest::addRow("%s d'un Mo", nom) << note << grand + '\0' << grand;
        }
    }

    // A text loaded and saved again: nothing but zero bytes lost.
    void textes_abimes()
    {
        QFETCH(bool, note);
        QFETCH(QByteArray, octets);
        QFETCH(QByteArray, texte);
        const char* fichier = note ? "TAV" : "14_12_96.TAV";
        ecrit(fichier, octets);
        ++chiffres.cas;
        std::string lu;
        if (note) {
            ouvre_bloc_note();
            lu = lit_texte_note();
            remplace_texte_note(lu);
            ferme_bloc_note();
        } else {
            ouvre_jour(14, 12, 1996);
            lu = lit_memo_jour();
            remplace_memo_jour(lu);
            ferme_jour();
        }
        QCOMPARE(QByteArray::fromStdString(lu), texte);
        const bool garde = lit(fichier) == texte + '\0';
        if (!garde)
            ++chiffres.violations;
        QVERIFY(garde);
    }
};

TAV_TEST_MAIN(TestFichiersAbimes)

#include "test_fichiers_abimes.moc"
