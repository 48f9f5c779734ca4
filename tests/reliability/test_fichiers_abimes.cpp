// Files of every kind cut short, too long, full of noise, huge: read
// without fault, refused with the reading error where a record is missing,
// and never rewritten with less than they held.

#include "systeme/erreurs.h"
#include "storage/enregistrements.h"
#include "storage/fichiers.h"
#include "tests/support/soutien_noyau.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One kind of record file behind plain callables, so that one test body can drive four storage
// modules. fichier is relative to the current directory, taille is the length in bytes of one
// record on disk, and lit and ecrit take the index of a record counted from 0.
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

// The agenda holds a single record: its lambdas drop the index, and nombre answers 1 whatever the
// length of the file. The configuration does the same, which is why the tests treat these two
// apart.
const Genre agenda_{"14_12_96.ENG", agenda::taille, [] { ouvre_agenda(14, 12, 1996); }, ferme_agenda,
                    [] { return 1; }, [](int) { lit_agenda(); }, [](int) { ecrit_agenda(); }};
const Genre saints_{"SAINT04", saint::taille, [] { ouvre_saints(4); }, ferme_saints, nombre_saints, lit_saint,
                    ecrit_saint};
const Genre alarmes_{"ALARME", alarme::taille, ouvre_alarmes, ferme_alarmes, nombre_alarmes, lit_alarme,
                     ecrit_alarme};
const Genre config_{"TAV.CFG", config::taille, ouvre_config, ferme_config, [] { return 1; },
                    [](int) { lit_config(); }, [](int) { ecrit_config(); }};

// Every kind of data file by its open, for the files that are not records too.
struct Ouverture
{
    const char* fichier;
    std::function<void()> ouvre;
};

// A row of the obstacle test refers to these entries by index, and each entry added here brings
// four more rows there.
const Ouverture ouvertures[] = {
    {"TAV", [] { ouvre_bloc_note(); }},
    {"14_12_96.TAV", [] { ouvre_jour(14, 12, 1996); }},
    {"14_12_96.ENG", [] { ouvre_agenda(14, 12, 1996); }},
    {"SAINT04", [] { ouvre_saints(4); }},
    {"ALARME", [] { ouvre_alarmes(); }},
    {"TAV.CFG", [] { ouvre_config(); }},
};

// QDir::System is what makes Qt list dead links and FIFOs. Without it init() would leave them
// behind and the obstacle test would find an empty directory. Sorting by name lets the result be
// compared with a fixed list.
QStringList entrees_du_dossier()
{
    return QDir::current().entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                     QDir::Name);
}

// Every name but the first three gives the configuration, so a new kind needs its own branch here
// before its rows mean anything.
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

// Bytes that no writer of ours would make: no zero anywhere, a length byte too large.
QByteArray bruit(qsizetype taille, quint32 graine)
{
    // The same seed gives the same bytes on every run, so a failing row can be replayed, and two
    // seeds give contents that can be told apart.
    QRandomGenerator hasard(graine);
    QByteArray octets(taille, '\0');
    // bounded(255) gives 0 to 254, so each byte ends up between 1 and 255 and never ends a text
    // early.
    for (char& c : octets)
        c = char(1 + hasard.bounded(255));
    return octets;
}

// Turns the error thrown by an action into its code, or 0 when it ends normally, so that success
// and refusal are both checked with one QCOMPARE. Exceptions of other types are not caught here.
int code_de(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ErreurES& erreur) {
        return erreur.code();
    }
    return 0;
}

// The first copy has no number: for ALARME, n = 1 gives ALARME.endommage and n = 2 gives
// ALARME.endommage-2.
QString nom_de_copie(const QString& nom, int n)
{
    return nom + ".endommage" + (n == 1 ? QString() : "-" + QString::number(n));
}

// No file of this process grows past `octets` until destroyed: a write
// beyond fails (EFBIG) instead of raising SIGXFSZ.
class LimiteDeTaille
{
public:
    explicit LimiteDeTaille(rlim_t octets)
    {
        ::getrlimit(RLIMIT_FSIZE, &avant_);
        // The default action of SIGXFSZ ends the process, so the signal is ignored before the
        // limit is lowered.
        signal_avant_ = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit goes down. The hard limit keeps its value, since an ordinary process
        // could not raise it again in the destructor.
        const rlimit limite{octets, avant_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limite);
    }
    // The limit is lifted before the old signal handler comes back, so there is no moment when a
    // long write could kill the process.
    ~LimiteDeTaille()
    {
        ::setrlimit(RLIMIT_FSIZE, &avant_);
        std::signal(SIGXFSZ, signal_avant_);
    }
    // A copy would put the old limit back when it dies, while the first object still counts on the
    // low one.
    LimiteDeTaille(const LimiteDeTaille&) = delete;
    LimiteDeTaille& operator=(const LimiteDeTaille&) = delete;

private:
    rlimit avant_{};
    void (*signal_avant_)(int) = nullptr;
};

// Totals over the whole run, printed by cleanupTestCase(). A test counts its violation before the
// QVERIFY that reports it, because a failed QVERIFY leaves the slot at once.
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

    // Qt Test calls this before every data row, so each row starts in an empty directory. It
    // deletes everything in the current directory, which must therefore hold nothing worth
    // keeping.
    void init()
    {
        for (const QString& nom : entrees_du_dossier()) {
            // Removing a link takes away the link and not its target, so /dev/null stays. Only a
            // directory makes this call fail and needs the recursive removal.
            if (!QFile::remove(nom))
                QDir(nom).removeRecursively();
        }
    }

    void cleanupTestCase()
    {
        qInfo("fiabilité fichiers abîmés: cas %d, violations %d", chiffres.cas, chiffres.violations);
    }

    void enregistrements_abimes_data()
    {
        QTest::addColumn<QString>("genre");
        QTest::addColumn<QByteArray>("octets");
        for (const QByteArray genre : {"agenda", "saints", "alarmes", "config"}) {
            const char* nom = genre.constData();
            // The lengths below are built from the record size to fall on both sides of a
            // boundary: n - 1 bytes hold no whole record, n + 1 hold one and a stray byte.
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
        ecrit_fichier(g.fichier, octets);
        ++chiffres.cas;
        // Integer division leaves the cut record out: a file of 2 * n bytes counts 2, one of n - 1
        // bytes counts 0.
        const int entiers = int(octets.size() / n);

        g.ouvre();
        // Opening a file that exists must not pad, trim or fill it, not even an empty one. The
        // bytes are compared while the module still has it open.
        QCOMPARE(lit_fichier(g.fichier), octets);
        // The single-record kinds are recognised by their record size, which works only as long as
        // saint::taille and alarme::taille differ from these two.
        const bool un_seul = g.taille == agenda::taille || g.taille == config::taille;
        if (!un_seul)
            QCOMPARE(g.nombre(), entiers);
        // Two records' worth of zeros give 2 readable records for the saints, but only 1 for the
        // agenda, whose lambda would read the same record again.
        const int lisibles = un_seul ? std::min(entiers, 1) : entiers;
        for (int k = 0; k < lisibles; ++k)
            QCOMPARE(code_de([&] { g.lit(k); }), 0);
        // entiers is the first index past the last whole record. A single-record kind ignores the
        // index, so it can refuse only when the file holds no whole record at all.
        if (!un_seul || entiers == 0)
            QCOMPARE(code_de([&] { g.lit(entiers); }), 100);
        g.ferme();

        // The first record read back and written: the file keeps its length
        // (or grows to one record) and every byte outside that record.
        g.ouvre();
        // Reading first puts the record in memory, so that the write sends it back. With no whole
        // record, ecrit(0) writes what the module holds at that moment.
        if (entiers > 0)
            g.lit(0);
        QCOMPARE(code_de([&] { g.ecrit(0); }), 0);
        g.ferme();
        const QByteArray apres = lit_fichier(g.fichier);
        // From n + 1 bytes the file must stay at n + 1 with its last byte unchanged; from n - 1
        // bytes it must grow to n, and both mid(n) are then empty. The bytes of the first record
        // are not compared.
        const bool garde = apres.size() == std::max(octets.size(), n) && apres.mid(n) == octets.mid(n);
        if (!garde)
            ++chiffres.violations;
        QVERIFY(garde);
    }

    // What stands in place of a data file is left as it is, and the open
    // ends at once with the French error: no loop, no wait on a FIFO.
    void obstacle_a_la_place_d_un_fichier_data()
    {
        QTest::addColumn<int>("genre");
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<int>("code");
        for (int k = 0; k < int(std::size(ouvertures)); ++k) {
            const char* nom = ouvertures[k].fichier;
            // Code 2 is expected where the link leads nowhere, code 5 where something exists but
            // is no ordinary file.
            QTest::addRow("%s : lien mort", nom) << k << "lien mort" << 2;
            QTest::addRow("%s : dossier", nom) << k << "dossier" << 5;
            QTest::addRow("%s : FIFO", nom) << k << "FIFO" << 5;
            QTest::addRow("%s : périphérique", nom) << k << "périphérique" << 5;
        }
    }

    void obstacle_a_la_place_d_un_fichier()
    {
        QFETCH(int, genre);
        QFETCH(QString, obstacle);
        QFETCH(int, code);
        const char* nom = ouvertures[genre].fichier;
        // The target must not exist beforehand. An open that followed the link and created it
        // would add cible-absente to the directory, which the last check of this test would show.
        if (obstacle == "lien mort")
            QVERIFY(::symlink("cible-absente", nom) == 0);
        else if (obstacle == "dossier")
            QVERIFY(QDir().mkdir(nom));
        else if (obstacle == "FIFO")
            QVERIFY(::mkfifo(nom, 0644) == 0);
        else
            QVERIFY(::symlink("/dev/null", nom) == 0);
        // lstat describes the link itself, where stat would describe /dev/null or fail on the dead
        // link.
        struct stat avant;
        QVERIFY(::lstat(nom, &avant) == 0);
        ++chiffres.cas;

        std::string message;
        const int obtenu = code_de([&] {
            // The inner catch keeps the text of the error and throws it on, so that code_de still
            // gets its code.
            try {
                ouvertures[genre].ouvre();
            } catch (const ErreurES& erreur) {
                message = erreur.what();
                throw;
            }
        });
        QCOMPARE(obtenu, code);
        QCOMPARE(QString::fromStdString(message), QString::fromStdString(message_erreur_es(code)));

        struct stat apres;
        QVERIFY(::lstat(nom, &apres) == 0);
        // The same inode and mode show that the obstacle was neither replaced by a new file nor
        // given other rights. The listing after them shows that nothing was created beside it.
        QCOMPARE(apres.st_ino, avant.st_ino);
        QCOMPARE(apres.st_mode, avant.st_mode);
        QCOMPARE(entrees_du_dossier(), QStringList{QString::fromLatin1(nom)});
    }

    // A sparse file of 3 GB in place of a text or of the alarms: refused
    // with a French error, untouched.
    void fichier_enorme_data()
    {
        QTest::addColumn<QString>("fichier");
        QTest::newRow("mémo") << "14_12_96.TAV";
        QTest::newRow("bloc-notes") << "TAV";
        QTest::newRow("alarmes") << "ALARME";
    }

    void fichier_enorme()
    {
        QFETCH(QString, fichier);
        const QByteArray nom = fichier.toLatin1();
        // 3 << 30 is 3221225472, more than a signed 32-bit integer holds, hence the cast before
        // the shift. The same length would overflow any size kept in an int.
        const off_t taille = off_t(3) << 30;
        {
            QFile f(fichier);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.write("Debut") == 5);
            // Closing flushes the five bytes before truncate lengthens the file. The added part is
            // a hole that reads as zeros and takes next to no disk space.
            f.close();
            QVERIFY(::truncate(nom.constData(), taille) == 0);
        }
        ++chiffres.cas;
        std::string message;
        // The open and the first read share one try, since the refusal may come from either. If
        // neither throws, message stays empty and the comparison below fails.
        try {
            if (fichier == "TAV") {
                ouvre_bloc_note();
                lit_texte_note();
            } else if (fichier == "ALARME") {
                ouvre_alarmes();
                nombre_alarmes();
            } else {
                ouvre_jour(14, 12, 1996);
                lit_memo_jour();
            }
        } catch (const ErreurES& erreur) {
            message = erreur.what();
        }
        QCOMPARE(QString::fromStdString(message), QStringLiteral("Fichier trop volumineux"));
        QCOMPARE(QFileInfo(fichier).size(), qint64(taille));
        QFile f(fichier);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.read(5), QByteArray("Debut"));
    }

    // A file that does not hold whole records: its copy aside keeps every
    // byte, the file keeps its whole records, and a second copy never
    // replaces the first.
    void reparation_data()
    {
        QTest::addColumn<QString>("genre");
        QTest::addColumn<int>("entiers");
        // reste must stay shorter than one record, or the file would hold one more whole record
        // than entiers says.
        QTest::addColumn<int>("reste");
        QTest::newRow("alarmes : deux et un morceau") << "alarmes" << 2 << 50;
        QTest::newRow("alarmes : un morceau seul") << "alarmes" << 0 << 7;
        QTest::newRow("saints : cinq et un morceau") << "saints" << 5 << 3;
        QTest::newRow("agenda trop court") << "agenda" << 0 << 10;
        QTest::newRow("configuration trop courte") << "config" << 0 << 100;
    }

    void reparation()
    {
        QFETCH(QString, genre);
        QFETCH(int, entiers);
        QFETCH(int, reste);
        const Genre& g = *genre_nomme(genre);
        // Each repair returns the name of the copy it made, or an empty string when the file
        // needed none. The lambdas fix the same month and date as the Genre entries.
        const std::function<std::string()> repare = genre == "alarmes"  ? repare_alarmes
                                                    : genre == "saints" ? [] { return repare_saints(4); }
                                                    : genre == "agenda" ? [] { return repare_agenda(14, 12, 1996); }
                                                                        : repare_config;
        const QByteArray abime = bruit(qsizetype(g.taille) * entiers + reste, 6);
        ecrit_fichier(g.fichier, abime);
        ++chiffres.cas;

        const std::string copie = repare();
        QCOMPARE(QString::fromStdString(copie), QString::fromLatin1(g.fichier) + ".endommage");
        QCOMPARE(lit_fichier(copie.c_str()), abime);
        // Read now, because the branch without whole records deletes the file to let the open
        // create a fresh one for comparison.
        const QByteArray repare_ = lit_fichier(g.fichier);
        if (entiers > 0) {
            QCOMPARE(repare_, abime.left(qsizetype(g.taille) * entiers));
        } else {
            // Nothing whole: the file is what its open creates.
            QFile::remove(g.fichier);
            g.ouvre();
            g.ferme();
            QCOMPARE(repare_, lit_fichier(g.fichier));
        }
        // The file is whole again, so a second repair has nothing to set aside and returns no
        // name.
        QCOMPARE(QString::fromStdString(repare()), QString());

        // Same length but another seed: the bytes differ from those of the first copy, so the
        // repair must make a second one under the next name.
        const QByteArray autre = bruit(abime.size(), 7);
        ecrit_fichier(g.fichier, autre);
        QCOMPARE(QString::fromStdString(repare()), QString::fromLatin1(g.fichier) + ".endommage-2");
        QCOMPARE(lit_fichier(copie.c_str()), abime);
    }

    // The copy takes the first free name, however many copies earlier
    // repairs left; those stay as they are.
    void copie_apres_d_autres_copies_data()
    {
        QTest::addColumn<int>("copies");
        QTest::newRow("aucune") << 0;
        QTest::newRow("une") << 1;
        QTest::newRow("huit") << 8;
        QTest::newRow("vingt") << 20;
    }

    void copie_apres_d_autres_copies()
    {
        QFETCH(int, copies);
        // These short texts differ from the damaged bytes below, so none of them can pass for a
        // copy already made.
        for (int n = 1; n <= copies; ++n)
            ecrit_fichier(nom_de_copie("ALARME", n), "copie " + QByteArray::number(n));
        const QByteArray abime = bruit(qsizetype(alarme::taille) + 9, 8);
        ecrit_fichier("ALARME", abime);

        std::string copie;
        QCOMPARE(code_de([&copie] { copie = repare_alarmes(); }), 0);
        // After 8 copies the new one is ALARME.endommage-9, after 20 it is ALARME.endommage-21,
        // and with none it is the name without a number.
        QCOMPARE(QString::fromStdString(copie), nom_de_copie("ALARME", copies + 1));
        QCOMPARE(lit_fichier(nom_de_copie("ALARME", copies + 1)), abime);
        QCOMPARE(lit_fichier("ALARME"), abime.left(qsizetype(alarme::taille)));
        for (int n = 1; n <= copies; ++n)
            QCOMPARE(lit_fichier(nom_de_copie("ALARME", n)), "copie " + QByteArray::number(n));
    }

    // A repair that made its copy but could not rewrite the file (here the
    // new agenda is longer than the file size limit, the damaged bytes are
    // not) finds that copy at every later visit instead of adding another.
    void reparation_qui_echoue_garde_une_copie()
    {
        // Ten bytes fit under the limit of 100, so the copy can be written while the new agenda
        // cannot.
        const QByteArray abime = bruit(10, 9);
        ecrit_fichier("14_12_96.ENG", abime);
        {
            // The inner block ends the limit before the last repair, which has to succeed.
            const LimiteDeTaille limite(100);
            for (int visite = 0; visite < 3; ++visite)
                QVERIFY(code_de([] { repare_agenda(14, 12, 1996); }) != 0);
        }
        QCOMPARE(lit_fichier("14_12_96.ENG"), abime);
        // Three failed visits leave one copy, and the damaged file still holds its own bytes.
        QCOMPARE(entrees_du_dossier(), (QStringList{"14_12_96.ENG", "14_12_96.ENG.endommage"}));

        QCOMPARE(QString::fromStdString(repare_agenda(14, 12, 1996)), QString("14_12_96.ENG.endommage"));
        QCOMPARE(lit_fichier("14_12_96.ENG.endommage"), abime);
        QCOMPARE(lit_fichier("14_12_96.ENG").size(), qsizetype(agenda::taille));
        QCOMPARE(entrees_du_dossier(), (QStringList{"14_12_96.ENG", "14_12_96.ENG.endommage"}));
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
            // The two kinds part here: a note holding the single byte A is expected to read as
            // empty, while a memo keeps it.
            QTest::addRow("%s d'un octet sans zéro", nom) << note << QByteArray("A") << QByteArray(note ? "" : "A");
            QTest::addRow("%s sans zéro final", nom) << note << QByteArray("Courses") << QByteArray("Courses");
            // The explicit length of 10 keeps both zeros, where a plain literal would stop at the
            // first. The zeros go and the two words are joined.
            QTest::addRow("%s avec un zéro au milieu", nom)
                << note << QByteArray("Pain\0Lait\0", 10) << QByteArray("PainLait");
            // bruit makes no zero byte, so the whole megabyte is text and must come back
            // unchanged.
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
        ecrit_fichier(fichier, octets);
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
        // The saved file is the text and exactly one zero: Courses, 7 bytes without a zero,
        // becomes 8 bytes, and the 10 bytes of Pain and Lait become 9.
        const bool garde = lit_fichier(fichier) == texte + '\0';
        if (!garde)
            ++chiffres.violations;
        QVERIFY(garde);
    }
};

TAV_TEST_NOYAU_MAIN(TestFichiersAbimes)

#include "test_fichiers_abimes.moc"
