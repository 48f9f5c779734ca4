/*
 * Checks the storage of the note, memo, agenda, saints, alarm and configuration files against
 * bytes laid out by hand, then its behaviour when a file is short, locked, read-only or on a full
 * disk. Genre picks a kind of file, and prepare, ouvre, sauve, lit_premier and ferme_tout turn it
 * into storage calls, so one test body can run on each kind. Those calls share global records such
 * as fiche_agenda and fiche_config: a test fills one and writes it, or reads and then inspects it.
 * For that reason init resets the records, the clock and the data directory before each row, and
 * cleanup closes what is open. Errors arrive as ErreurES, which code_de turns into a number to
 * compare, while Detenteur stands in for a second process that holds a lock.
 */
#include "calendar/calend.h"
#include "systeme/erreurs.h"
#include "systeme/temps.h"
#include "storage/enregistrements.h"
#include "storage/fichiers.h"
#include "tests/support/sans_privileges.h"
#include "tests/support/soutien_noyau.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The expected files are written here from the record tables, offset by
// offset, never through the program's own encoder.

namespace {

// A new value needs a case in each switch below and a row in donnees_par_genre, as well as in the
// two read-only tables that list the kinds themselves.
enum class Genre { note, memo, agenda, saints, alarmes, config };

// Compared as UTF-8 bytes with what(). The code 100 alone would not be enough, since ENETDOWN also
// has the number 100 on Linux and carries another message.
const QByteArray fin_de_fichier = "Lecture au delà de la fin de fichier";

QByteArray zeros(int n)
{
    // Built from a count, because a plain string literal handed over as a C string would end at
    // its first zero byte.
    return QByteArray(n, '\0');
}

// A counted text field of the given width: length byte, characters, zeros.
QByteArray compte(const QByteArray& texte, int largeur)
{
    // compte("Arial", 41) gives the byte 5, the five letters and 35 zeros, 41 bytes in all. The
    // text may take at most largeur - 1 bytes; at 60 in a field of 61 no padding is left.
    return char(texte.size()) + texte + zeros(largeur - 1 - int(texte.size()));
}

QByteArray octets(const std::string& texte)
{
    // Copies the bytes without decoding them, so a single-byte accent such as \xE9 and embedded
    // zeros survive the comparison.
    return QByteArray::fromStdString(texte);
}

std::string texte(const QByteArray& octets)
{
    return octets.toStdString();
}

QStringList temporaires()
{
    // The names begin with a dot, so without QDir::Hidden the list would be empty even when a
    // temporary file had been left behind.
    return QDir::current().entryList({".tavelorn-tmp-*"}, QDir::Files | QDir::Hidden);
}

// Through a link, the inode of the file it names.
ino_t inode_de(const QString& nom)
{
    // Zeroed first, so a failed stat gives inode 0 instead of a random value. The inode tells a
    // file rewritten in place, which keeps its number, from one replaced by a new file.
    struct stat etat{};
    ::stat(QFile::encodeName(nom).constData(), &etat);
    return etat.st_ino;
}

QString nom_du_fichier(Genre genre)
{
    // These names must stay in step with the dates and the month that ouvre passes: tests lock,
    // read and compare the file by this name after ouvre has opened it.
    switch (genre) {
    case Genre::note: return "TAV";
    case Genre::memo: return "14_12_96.TAV";
    case Genre::agenda: return "14_12_96.ENG";
    case Genre::saints: return "SAINT04";
    case Genre::alarmes: return "ALARME";
    case Genre::config: return "TAV.CFG";
    }
    return {};
}

void ouvre(Genre genre)
{
    switch (genre) {
    case Genre::note: ouvre_bloc_note(); break;
    // Opening a day involves both of its files, the .TAV and the .ENG, so tests of this kind have
    // to take care of the agenda file too.
    case Genre::memo: ouvre_jour(14, 12, 1996); break;
    case Genre::agenda: ouvre_agenda(14, 12, 1996); break;
    case Genre::saints: ouvre_saints(4); break;
    case Genre::alarmes: ouvre_alarmes(); break;
    case Genre::config: ouvre_config(); break;
    }
}

// Runs from init and cleanup whatever the test has opened, so each closing call has to accept that
// its file is not open.
void ferme_tout()
{
    ferme_bloc_note();
    ferme_jour();
    ferme_saints();
    ferme_alarmes();
    ferme_config();
}

// The first record (or the byte at position 0).
void lit_premier(Genre genre)
{
    // For the note and the memo the smallest read is one byte, so an empty file is enough to run
    // past the end; the other kinds need a whole record.
    switch (genre) {
    case Genre::note: lit_octet_note(0); break;
    case Genre::memo: lit_octet_jour(0); break;
    case Genre::agenda: lit_agenda(); break;
    case Genre::saints: lit_saint(0); break;
    case Genre::alarmes: lit_alarme(0); break;
    case Genre::config: lit_config(); break;
    }
}

// A save of the kind, with a content that needs room on the disk.
void sauve(Genre genre)
{
    // Each content differs from what prepare leaves behind, which repertoire_en_lecture_seule
    // relies on when it checks that the bytes changed. The file must already be open.
    switch (genre) {
    case Genre::note: remplace_texte_note(std::string(5000, 'n')); break;
    case Genre::memo: remplace_memo_jour(std::string(5000, 'm')); break;
    case Genre::agenda: fiche_agenda.actions[0] = "Dentiste"; ecrit_agenda(); break;
    case Genre::saints: fiche_saint = {"01/04", "Hugues"}; ecrit_saint(0); break;
    // An index equal to the count appends. After prepare there is one alarm, so this writes record
    // 1 and the file grows from 283 to 566 bytes.
    case Genre::alarmes: alarme_par_defaut(); ecrit_alarme(nombre_alarmes()); break;
    case Genre::config: fiche_config.couleur_jour = 0x00FF00; ecrit_config(); break;
    }
}

// A file of the kind with some content, closed again.
void prepare(Genre genre)
{
    // Opening creates a missing file. The agenda, saints and configuration files are born with
    // their full records, while the note, memo and alarm files are born empty and get a first
    // content below.
    ouvre(genre);
    if (genre == Genre::note)
        remplace_texte_note("Liste des courses");
    if (genre == Genre::memo)
        remplace_memo_jour("Anniversaire de Paul");
    if (genre == Genre::alarmes) {
        alarme_par_defaut();
        ecrit_alarme(0);
    }
    // Closing releases the locks, so that another process, or an opening under other rights, can
    // take the file next.
    ferme_tout();
}

// Returns 0 when the action throws nothing, and then leaves message as it was. Only ErreurES is
// turned into a code; another exception goes through and fails the test.
int code_de(const std::function<void()>& action, QByteArray* message = nullptr)
{
    try {
        action();
    } catch (const ErreurES& erreur) {
        if (message)
            *message = erreur.what();
        return erreur.code();
    }
    return 0;
}

// Another process that opens the file and takes its lock, as a second copy
// of the program would, until it is destroyed.
class Detenteur
{
public:
    // The child reports through the pipe pret whether it got the lock, then waits on the pipe fin.
    // The constructor returns only after that report, so a test can count on the lock from the
    // next line on. If a pipe can't be made, pid_ stays at -1 and tient() is false.
    explicit Detenteur(const QString& nom)
    {
        // Worked out before the fork, so that the child has nothing left to do but system calls.
        const QByteArray chemin = QFile::encodeName(QDir::current().absoluteFilePath(nom));
        int pret[2];
        int fin[2];
        if (::pipe(pret) != 0 || ::pipe(fin) != 0)
            return;
        // If fork fails, the parent still closes its copy of the writing end of pret, so its read
        // meets the end of the pipe at once and tenu keeps '0'.
        pid_ = ::fork();
        if (pid_ == 0) {
            // The descriptors inherited from the test share its locks: drop them.
            for (int fd = 3; fd < 1024; ++fd) {
                // The child must also lose its copy of fin[1]. With a writing end still open on
                // its own side, its read on fin would never end and the destructor would wait
                // forever.
                if (fd != pret[1] && fd != fin[0])
                    ::close(fd);
            }
            // A fresh open makes a new open file description, so its flock competes with the
            // test's own lock instead of sharing it. LOCK_NB makes a refusal come back at once as
            // '0'.
            const int fd = ::open(chemin.constData(), O_RDWR);
            const char tenu = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? '1' : '0';
            (void)!::write(pret[1], &tenu, 1);
            char rien;
            (void)!::read(fin[0], &rien, 1);
            ::_exit(0);
        }
        ::close(pret[1]);
        ::close(fin[0]);
        // The parent's end of fin stays open for the life of the object; nothing is ever written
        // to it, and closing it is the signal to let go.
        liberation_ = fin[1];
        // Starts as a refusal, so a child that dies before it reports counts as not holding the
        // lock.
        char tenu = '0';
        (void)!::read(pret[0], &tenu, 1);
        ::close(pret[0]);
        tient_ = tenu == '1';
    }
    ~Detenteur()
    {
        // Closing the pipe ends the child's read, the child exits and its lock goes with it.
        // Waiting for it afterwards means the file is free once the destructor returns, which the
        // tests that reopen it right after the block need.
        if (liberation_ >= 0)
            ::close(liberation_);
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
    }
    // False covers a refused lock, but also a file that can't be opened and a failed pipe or fork.
    bool tient() const { return tient_; }

private:
    // Negative values mark what was never obtained, and the destructor skips them.
    pid_t pid_ = -1;
    int liberation_ = -1;
    bool tient_ = false;
};

} // namespace

// Lets Genre travel through addColumn and QFETCH. The macro has to stand at global scope, outside
// the unnamed namespace.
Q_DECLARE_METATYPE(Genre)

class TestFichiers : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around each row of a table, not just once per test, so rows
    // can't see each other's files or records.
    void init();
    void cleanup();

    // A slot ending in _data fills the table of the slot with the same name, which then runs once
    // per row.
    void messages_des_erreurs_systeme_data();
    void messages_des_erreurs_systeme();
    void alarmes_retenues_par_blocs();

    void noms_des_fichiers_du_jour_data();
    void noms_des_fichiers_du_jour();
    void premier_demarrage_cree_la_configuration();
    void configuration_relue_et_reecrite();
    void configuration_disparue_garde_les_reglages();
    void agenda_de_reference();
    void agenda_relu_ignore_les_restes();
    void date_nouvelle_cree_ses_deux_fichiers();
    void agenda_disparu_pendant_une_sauvegarde();
    void memo_remplace_d_un_bloc_data();
    void memo_remplace_d_un_bloc();
    void bloc_note_vide_data();
    void bloc_note_vide();
    void saints_d_avril();
    void saints_de_fevrier_data();
    void saints_de_fevrier();
    void nom_de_saint_de_30_caracteres();
    void alarme_par_defaut_de_reference();
    void alarme_relue();
    void son_par_defaut_coupe_a_60_caracteres();
    void suppression_d_alarme();
    void effacer_une_date_sans_fichiers_est_silencieux();
    void effacer_une_date_supprime_ses_fichiers();
    void nettoyage_des_temporaires();
    void verrou_suit_le_remplacement();

    void lecture_au_dela_de_la_fin_data();
    void lecture_au_dela_de_la_fin();
    void fichier_tenu_par_un_autre_processus_data();
    void fichier_tenu_par_un_autre_processus();
    void fichier_en_lecture_seule_data();
    void fichier_en_lecture_seule();
    void fichier_abime_en_lecture_seule();
    void repertoire_en_lecture_seule_data();
    void repertoire_en_lecture_seule();
    void disque_plein_data();
    void disque_plein();
    void creation_sur_disque_plein();

private:
    // Declared outside the slots, so that Qt Test does not run it as a test of its own.
    void donnees_par_genre();
    // Mounts a 64 KiB file system, makes it the data directory and fills it.
    bool monte_disque_plein(QTemporaryDir& point);
    void demonte(QTemporaryDir& point);
    // The folder the tests start from. It is the way back for tests that move into a subfolder or
    // onto a mounted file system.
    QString repertoire_test_;
};

void TestFichiers::init()
{
    // Taken on the first call only: by then no test has moved the current directory yet.
    if (repertoire_test_.isEmpty())
        repertoire_test_ = QDir::currentPath();
    QDir::setCurrent(repertoire_test_);
    // Files are closed before the folder is emptied, so that no open file or lock of an earlier
    // row reaches the next one.
    ferme_tout();
    vide_le_dossier(repertoire_test_);
    // The data directory follows the current one, so this comes after setCurrent. Tests that
    // change folder repeat the same pair of calls.
    fixe_repertoire_donnees();
    // Expected bytes depend on this moment: the default alarm takes "09:05" and "14/12/1996" from
    // it.
    fixe_maintenant(QDateTime(QDate(1996, 12, 14), QTime(9, 5, 30)));
    // Has to follow each change of the clock, since annee_systeme is refreshed here and not by
    // fixe_maintenant.
    lit_date_systeme(3);
    // The records are global. Blank ones keep a read test from passing on values left there by an
    // earlier test.
    fiche_agenda = {};
    fiche_saint = {};
    fiche_alarme = {};
    fiche_config = {};
}

void TestFichiers::cleanup()
{
    // Runs even after a failed comparison, which leaves the test function early with its files
    // still open.
    ferme_tout();
    QDir::setCurrent(repertoire_test_);
}

void TestFichiers::noms_des_fichiers_du_jour_data()
{
    QTest::addColumn<int>("jour");
    QTest::addColumn<int>("mois");
    QTest::addColumn<int>("annee");
    QTest::addColumn<QString>("nom");
    QTest::newRow("14 décembre 1996") << 14 << 12 << 1996 << "14_12_96";
    QTest::newRow("1er février 2005, zéros en tête") << 1 << 2 << 2005 << "01_02_05";
    QTest::newRow("an 2000") << 31 << 1 << 2000 << "31_01_00";
    // The name keeps only two digits of the year, so 1996 and 2096 both give 96 and the two dates
    // share their files.
    QTest::newRow("cent ans plus tard, même nom") << 14 << 12 << 2096 << "14_12_96";
}

void TestFichiers::noms_des_fichiers_du_jour()
{
    QFETCH(int, jour);
    QFETCH(int, mois);
    QFETCH(int, annee);
    QFETCH(QString, nom);
    QCOMPARE(QString::fromStdString(::nom_fichier_jour(jour, mois, annee)), nom);

    // Opening alone must create both files of the day, under the name just checked.
    ouvre_jour(jour, mois, annee);
    ferme_jour();
    QVERIFY(QFile::exists(nom + ".TAV"));
    QVERIFY(QFile::exists(nom + ".ENG"));
}

void TestFichiers::premier_demarrage_cree_la_configuration()
{
    ouvre_config();
    lit_config();
    ferme_config();

    // The data directory changes with the place the tests run from, so the path is computed. It is
    // cut at 60 characters because the field has 61 bytes, one of them for the length.
    const QByteArray son = octets(repertoire_donnees + "coucou.wav").left(60);
    const QByteArray times = compte("Times New Roman", 41);
    // Integers are stored low byte first: "0C00" is 12 and "00008000" is 0x800000. A font takes 4
    // bytes of colour, 2 of style, 2 of size and 41 of name, 49 in all, which leads from offset 43
    // to 92 and then to 141. Nine colours of 4 bytes lead on to 177.
    const QByteArray attendu = "TAVELORN" + zeros(13)          // 0 nom_produit
        + zeros(11) + zeros(11)                                  // 21, 32 reserved
        + QByteArray::fromHex("00000000" "0100" "0800") + times  // 43 police_calendrier
        + QByteArray::fromHex("00000000" "0100" "0C00") + times  // 92 police_note
        + QByteArray::fromHex("00000000"                          // 141 mois et année
                              "00008000"                          // 145 jour: navy
                              "00808000"                          // 149 saint: teal
                              "00000000" "00000000" "00000000"    // 153 semaine, horaires, actions
                              "FF000000" "FF000000"               // 165, 169 rouge
                              "00000000")                         // 173 aiguilles
        + compte(son, 61)                                        // 177 son_alarme_agenda
        + "\x01"                                                 // 238 son_page
        + QByteArray::fromHex("0100");                           // 239 mode_video
    // Checks the hand-made table itself: 177 + 61 + 1 + 2 = 241. A slip in an offset shows here
    // before the file is compared.
    QCOMPARE(attendu.size(), 241);
    QCOMPARE(lit_fichier("TAV.CFG"), attendu);
    // The length 9 takes in the zero that ends the literal. The product name starts at offset 0
    // with its first letter, with no length byte, unlike the font names.
    QCOMPARE(lit_fichier("TAV.CFG").left(9), QByteArray("TAVELORN", 9));

    QCOMPARE(fiche_config.police_calendrier.nom, std::string("Times New Roman"));
    QCOMPARE(fiche_config.police_calendrier.taille, std::int16_t(8));
    QCOMPARE(fiche_config.police_note.taille, std::int16_t(12));
    QCOMPARE(fiche_config.police_note.style, std::int16_t(1));
    QCOMPARE(fiche_config.couleur_jour, 0x800000);
    QCOMPARE(fiche_config.couleur_saint, 0x808000);
    QCOMPARE(fiche_config.couleur_action_courante, 0x0000FF);
    QCOMPARE(fiche_config.couleur_fond_date, 0x0000FF);
    QCOMPARE(fiche_config.son_alarme_agenda, texte(son));
    QCOMPARE(fiche_config.son_page, std::uint8_t(1));
    QCOMPARE(fiche_config.mode_video, std::int16_t(1));
}

void TestFichiers::configuration_relue_et_reecrite()
{
    // Neighbouring fields hold different values, so that two of them swapped in reading or writing
    // would show.
    const QByteArray fichier = "TAVELORN" + zeros(13) + zeros(22)
        + QByteArray::fromHex("FFFFFF00" "0400" "0E00") + compte("Arial", 41)
        + QByteArray::fromHex("01020300" "0300" "F6FF") + compte("Courier New", 41)
        + QByteArray::fromHex("01000000" "02000000" "03000000" "04000000" "05000000"
                              "06000000" "07000000" "08000000" "FFFFFFFF")
        + compte("/sons/cloche.wav", 61) + "\x07" + QByteArray::fromHex("0200");
    QCOMPARE(fichier.size(), 241);
    ecrit_fichier("TAV.CFG", fichier);

    ouvre_config();
    lit_config();
    QCOMPARE(fiche_config.police_calendrier.couleur, 0xFFFFFF);
    QCOMPARE(fiche_config.police_calendrier.style, std::int16_t(4));
    QCOMPARE(fiche_config.police_calendrier.taille, std::int16_t(14));
    QCOMPARE(fiche_config.police_calendrier.nom, std::string("Arial"));
    QCOMPARE(fiche_config.police_note.couleur, 0x030201);
    // Bytes F6 FF make 0xFFF6, which is -10 as a signed 16-bit number. An unsigned reading would
    // give 65526.
    QCOMPARE(fiche_config.police_note.taille, std::int16_t(-10));
    QCOMPARE(fiche_config.police_note.nom, std::string("Courier New"));
    QCOMPARE(fiche_config.couleur_mois_annee, 1);
    QCOMPARE(fiche_config.couleur_fond_date, 8);
    // Four FF bytes must come back as -1, so colours are signed 32-bit values and are not masked
    // to 24 bits.
    QCOMPARE(fiche_config.couleur_aiguilles, -1);
    QCOMPARE(fiche_config.son_alarme_agenda, std::string("/sons/cloche.wav"));
    QCOMPARE(fiche_config.son_page, std::uint8_t(7));
    QCOMPARE(fiche_config.mode_video, std::int16_t(2));

    // Written back unchanged, the record must give the same 241 bytes, including those no
    // comparison above looks at.
    ecrit_config();
    ferme_config();
    QCOMPARE(lit_fichier("TAV.CFG"), fichier);
}

void TestFichiers::configuration_disparue_garde_les_reglages()
{
    ouvre_config();
    lit_config();
    ferme_config();
    QVERIFY(QFile::remove("TAV.CFG"));

    fiche_config.couleur_jour = 0x123456;
    fiche_config.police_note.nom = "Arial";
    // The file is missing again, so opening recreates it. That must not reset fiche_config, or the
    // two settings just changed would be lost before ecrit_config saves them.
    ouvre_config();
    ecrit_config();
    ferme_config();

    QCOMPARE(fiche_config.couleur_jour, 0x123456);
    const QByteArray fichier = lit_fichier("TAV.CFG");
    QCOMPARE(fichier.size(), 241);
    // couleur_jour sits at offset 145, and 0x123456 is stored low byte first as 56 34 12 00.
    QCOMPARE(fichier.mid(145, 4), QByteArray::fromHex("56341200"));
    // The font record starts at 92, and its name comes after 8 bytes of colour, style and size.
    QCOMPARE(fichier.mid(92 + 8, 41), compte("Arial", 41));
}

void TestFichiers::agenda_de_reference()
{
    // Sixty characters are the longest text that still leaves room for the closing zero in a slot
    // of 61 bytes.
    const std::string soixante(60, 'x');
    fiche_agenda.actions[0] = "R\xE9union \xE9quipe";
    fiche_agenda.actions[4] = soixante;
    fiche_agenda.actions[12] = "Fin";
    fiche_agenda.cloches[2] = 1;
    fiche_agenda.cloches[12] = 1;
    // Kept aside because the global record is emptied further down, before the file is read back.
    const TFicheAgenda ecrite = fiche_agenda;

    ouvre_agenda(14, 12, 1996);
    ecrit_agenda();
    ferme_agenda();

    // Thirteen slots of 61 bytes make 793, and thirteen bells of one byte follow, which gives 806.
    // The texts have no length byte and end at a zero.
    QByteArray attendu = zeros(806);
    attendu.replace(0, 14, "R\xE9union \xE9quipe");    // slot 1, "08h00"
    attendu.replace(244, 60, octets(soixante));        // slot 5, 61 x 4: 60 characters and the zero
    attendu.replace(732, 3, "Fin");                    // slot 13, "20h00"
    attendu[793 + 2] = 1;                              // bell of slot 3
    attendu[793 + 12] = 1;                             // bell of slot 13
    QCOMPARE(lit_fichier("14_12_96.ENG"), attendu);
    // Slot 5 starts at 244 and its sixty characters end at 303, so 304 has to hold the closing
    // zero.
    QCOMPARE(attendu[304], '\0');

    // Without this the comparison would pass on the values still in memory, even if lit_agenda
    // read nothing.
    vide_agenda();
    ouvre_agenda(14, 12, 1996);
    lit_agenda();
    ferme_agenda();
    QCOMPARE(fiche_agenda.actions, ecrite.actions);
    QCOMPARE(fiche_agenda.cloches, ecrite.cloches);
}

void TestFichiers::agenda_relu_ignore_les_restes()
{
    QByteArray fichier = zeros(806);
    // The explicit length 7 carries the bytes after the zero, which a C string would drop. Reading
    // must stop at "abc".
    fichier.replace(0, 7, QByteArray("abc\0xyz", 7)); // a leftover after the zero
    fichier.replace(61, 61, QByteArray(61, 'p'));     // no zero at all: the whole field
    fichier[793] = 2;                                   // not 0: set
    ecrit_fichier("14_12_96.ENG", fichier);

    ouvre_agenda(14, 12, 1996);
    lit_agenda();
    ferme_agenda();
    QCOMPARE(fiche_agenda.actions[0], std::string("abc"));
    // A full slot gives 61 characters, one more than the longest text written above: the reader is
    // bounded by the width of the field, not by a zero.
    QCOMPARE(fiche_agenda.actions[1], std::string(61, 'p'));
    QVERIFY(fiche_agenda.cloches[0] != 0);
    // Opening and reading must not tidy the file: the leftover bytes and the bell value 2 stay as
    // they were.
    QCOMPARE(lit_fichier("14_12_96.ENG"), fichier);
}

void TestFichiers::date_nouvelle_cree_ses_deux_fichiers()
{
    // Filled on purpose before the new date is opened, so that the empty slot checked below can
    // only come from reading the new file.
    fiche_agenda.actions[3] = "page d'avant";
    fiche_agenda.cloches[3] = 1;

    ouvre_jour(1, 2, 2005);
    QCOMPARE(lit_memo_jour(), std::string());
    lit_agenda();
    ferme_jour();

    // A memo never saved is a file of 0 bytes, while a saved empty memo is one zero byte. Both
    // read as an empty text.
    QCOMPARE(lit_fichier("01_02_05.TAV"), QByteArray());
    QCOMPARE(lit_fichier("01_02_05.ENG"), zeros(806));
    QCOMPARE(fiche_agenda.actions[3], std::string());
    QCOMPARE(fiche_agenda.cloches[3], std::uint8_t(0));
}

void TestFichiers::agenda_disparu_pendant_une_sauvegarde()
{
    fiche_agenda.actions[1] = "Dentiste";
    ouvre_jour(14, 12, 1996);
    ecrit_agenda();
    ferme_jour();

    // A bell change after the file went away.
    QVERIFY(QFile::remove("14_12_96.ENG"));
    fiche_agenda.cloches[1] = 1;
    // Opening recreates the missing file but must leave fiche_agenda alone: the bell just set, and
    // the text entered before, exist only in memory at this point.
    ouvre_agenda(14, 12, 1996);
    QCOMPARE(fiche_agenda.cloches[1], std::uint8_t(1));
    ecrit_agenda();
    ferme_agenda();
    QCOMPARE(lit_fichier("14_12_96.ENG")[793 + 1], '\x01');
    // Slot 2 starts at offset 61; nine bytes take in the eight letters and the zero after them.
    QCOMPARE(lit_fichier("14_12_96.ENG").mid(61, 9), QByteArray("Dentiste", 9));

    // A page save after the file went away.
    QVERIFY(QFile::remove("14_12_96.ENG"));
    ouvre_jour(14, 12, 1996);
    // Saving the memo comes between opening and saving the agenda, and must not disturb the agenda
    // record either.
    remplace_memo_jour("note");
    QCOMPARE(fiche_agenda.actions[1], std::string("Dentiste"));
    ecrit_agenda();
    ferme_jour();
    QCOMPARE(lit_fichier("14_12_96.ENG")[793 + 1], '\x01');
    QCOMPARE(lit_fichier("14_12_96.ENG").mid(61, 9), QByteArray("Dentiste", 9));
}

void TestFichiers::memo_remplace_d_un_bloc_data()
{
    QTest::addColumn<QByteArray>("memo");
    QTest::newRow("mémo vide: un octet zéro") << QByteArray();
    QTest::newRow("accents et CR LF") << QByteArray("D\xE9jeuner\r\n\xE0 midi \x80");
    QTest::newRow("5000 caractères: 5001 octets") << QByteArray(5000, 'a');
}

void TestFichiers::memo_remplace_d_un_bloc()
{
    QFETCH(QByteArray, memo);
    ouvre_jour(14, 12, 1996);
    // Longer than two of the three memos tested, so old bytes would remain at the end if the save
    // only wrote over the start of the file.
    remplace_memo_jour("un ancien texte bien plus long que le nouveau");
    ferme_jour();

    ouvre_jour(14, 12, 1996);
    remplace_memo_jour(texte(memo));
    ferme_jour();
    QCOMPARE(lit_fichier("14_12_96.TAV"), memo + '\0');

    ouvre_jour(14, 12, 1996);
    // The size counts the closing zero, 5001 for 5000 characters, and the last valid position is
    // therefore memo.size().
    QCOMPARE(taille_memo_jour(), long(memo.size() + 1));
    QCOMPARE(lit_octet_jour(memo.size()), std::uint8_t(0));
    QCOMPARE(octets(lit_memo_jour()), memo);
    ferme_jour();
    // A save that succeeded must leave no temporary file next to the memo.
    QVERIFY(temporaires().isEmpty());

    // The note file ends with the same zero, so the same memos are run through it.
    ouvre_bloc_note();
    remplace_texte_note(texte(memo));
    QCOMPARE(octets(lit_texte_note()), memo);
    ferme_bloc_note();
    QCOMPARE(lit_fichier("TAV"), memo + '\0');
}

void TestFichiers::bloc_note_vide_data()
{
    QTest::addColumn<QByteArray>("fichier");
    QTest::addColumn<QByteArray>("texte");
    QTest::newRow("fichier vide") << QByteArray() << QByteArray();
    QTest::newRow("un seul octet zéro") << zeros(1) << QByteArray();
    // A file of one byte reads as an empty text whatever that byte is.
    QTest::newRow("un seul octet, pas zéro") << QByteArray("a") << QByteArray();
    // The zero in the middle is skipped and does not end the text, so "a", zero, "b", zero reads
    // as "ab". An agenda slot, by contrast, stops at its first zero.
    QTest::newRow("zéros sautés") << QByteArray("a\0b\0", 4) << QByteArray("ab");
}

void TestFichiers::bloc_note_vide()
{
    QFETCH(QByteArray, fichier);
    QFETCH(QByteArray, texte);
    ecrit_fichier("TAV", fichier);
    ouvre_bloc_note();
    QCOMPARE(octets(lit_texte_note()), texte);
    // The size is that of the raw file, here up to 4, and not the length of the text read from it.
    QCOMPARE(taille_bloc_note(), long(fichier.size()));
    ferme_bloc_note();
    QCOMPARE(lit_fichier("TAV"), fichier);
}

void TestFichiers::saints_d_avril()
{
    ouvre_saints(4);
    QCOMPARE(nombre_saints(), 30);
    // Creating the file runs through the global record, which is left holding the last day
    // written. Callers have to read the record they want before they use it.
    QCOMPARE(fiche_saint.date_saint, std::string("30/04"));
    QCOMPARE(fiche_saint.nom_saint, std::string());
    lit_saint(0);
    ferme_saints();
    QCOMPARE(fiche_saint.date_saint, std::string("01/04"));

    QByteArray attendu;
    // A record is 5 characters of date and a zero, then 31 bytes of name: 37 bytes, and 30 days
    // make 1110.
    for (int jour = 1; jour <= 30; ++jour)
        attendu += QByteArray::number(jour).rightJustified(2, '0') + "/04" + zeros(1) + zeros(31);
    QCOMPARE(attendu.size(), 1110);
    QCOMPARE(lit_fichier("SAINT04"), attendu);
    // The last record starts at 29 x 37 = 1073.
    QCOMPARE(lit_fichier("SAINT04").mid(29 * 37, 6), QByteArray("30/04\0", 6));
}

void TestFichiers::saints_de_fevrier_data()
{
    QTest::addColumn<int>("annee");
    QTest::addColumn<int>("nombre");
    QTest::newRow("créé en 1996, bissextile") << 1996 << 29;
    QTest::newRow("créé en 1997") << 1997 << 28;
}

void TestFichiers::saints_de_fevrier()
{
    QFETCH(int, annee);
    QFETCH(int, nombre);
    fixe_maintenant(QDateTime(QDate(annee, 6, 1), QTime(12, 0)));
    // The number of days in February comes from the system year, so the new clock has to be read
    // before the file is created.
    lit_date_systeme(3);
    QCOMPARE(annee_systeme, annee);

    ouvre_saints(2);
    ferme_saints();
    // 29 days give 1073 bytes and 28 give 1036.
    QCOMPARE(lit_fichier("SAINT02").size(), nombre * 37);
    QCOMPARE(lit_fichier("SAINT02").mid((nombre - 1) * 37, 6), QByteArray::number(nombre) + "/02" + zeros(1));

    // The count is fixed at creation, whatever the year of later opens.
    fixe_maintenant(QDateTime(QDate(annee == 1996 ? 1997 : 1996, 6, 1), QTime(12, 0)));
    lit_date_systeme(3);
    ouvre_saints(2);
    // With the clock now in the other kind of year, the count must still match the records present
    // in the file.
    QCOMPARE(nombre_saints(), nombre);
    ferme_saints();
}

void TestFichiers::nom_de_saint_de_30_caracteres()
{
    // Thirty characters and the closing zero fill the 31 bytes of the name exactly.
    const std::string nom(30, 'S');
    ouvre_saints(4);
    fiche_saint = {"05/04", nom};
    // Records are numbered from 0, so 5 April is record 4, at offset 4 x 37 = 148.
    ecrit_saint(4);
    vide_saint();
    QCOMPARE(fiche_saint.nom_saint, std::string());
    lit_saint(4);
    ferme_saints();
    QCOMPARE(fiche_saint.nom_saint, nom);
    QCOMPARE(lit_fichier("SAINT04").mid(4 * 37, 37), QByteArray("05/04\0", 6) + octets(nom) + zeros(1));
    QCOMPARE(lit_fichier("SAINT04").size(), 1110);
}

void TestFichiers::alarme_par_defaut_de_reference()
{
    const std::string ici = repertoire_donnees;
    // A fixed path gives the sound field known bytes wherever the tests run. It only lasts for the
    // call that builds the record, because the alarm file is found through the real directory.
    repertoire_donnees = "C:\\ORGANISEUR\\";
    alarme_par_defaut();
    repertoire_donnees = ici;

    QCOMPARE(fiche_alarme.heure, std::string("09:05"));
    QCOMPARE(fiche_alarme.texte, std::string("Rappel"));
    QCOMPARE(fiche_alarme.affiche_texte, std::uint8_t(0));
    QCOMPARE(fiche_alarme.repete, std::uint8_t(1));
    QCOMPARE(fiche_alarme.date, std::string("14/12/1996"));
    QCOMPARE(fiche_alarme.frequence, std::int16_t(0));
    QCOMPARE(fiche_alarme.son, std::string("C:\\ORGANISEUR\\coucou.wav"));

    ouvre_alarmes();
    QCOMPARE(lit_fichier("ALARME"), QByteArray());
    // An empty file has no alarms, so this writes record 0 and creates the first one.
    ecrit_alarme(nombre_alarmes());
    QCOMPARE(nombre_alarmes(), 1);
    ferme_alarmes();

    // The path has 24 characters, hence the length byte \x18 and 36 zeros to fill 61 bytes. That
    // byte stands in a literal of its own: joined to the next one, the C of the path would be read
    // as another hexadecimal digit.
    const QByteArray attendu = QByteArray("09:05\0", 6)              // 0 heure
        + "Rappel" + zeros(195)                                     // 6 texte
        + QByteArray::fromHex("00" "01")                            // 207 affiche_texte, 208 repete
        + QByteArray("14/12/1996\0", 11)                            // 209 date
        + QByteArray::fromHex("0000")                               // 220 frequence
        + "\x18" "C:\\ORGANISEUR\\coucou.wav" + zeros(36);          // 222 son
    QCOMPARE(attendu.size(), 283);
    QCOMPARE(lit_fichier("ALARME"), attendu);
}

void TestFichiers::alarme_relue()
{
    // The longest text: 200 characters and the zero fill the 201 bytes between offsets 6 and 207.
    const QByteArray texte200(200, 't');
    const QByteArray enregistrement = QByteArray("23:59\0", 6) + texte200 + zeros(1)
        + QByteArray::fromHex("02" "00") + QByteArray("29/02/2000\0", 11)
        + QByteArray::fromHex("0700") + compte("/sons/r\xE9veil.wav", 61);
    QCOMPARE(enregistrement.size(), 283);
    ecrit_fichier("ALARME", enregistrement + enregistrement);

    // lit_alarme_dans returns a record of its own, and this marker shows that the shared
    // fiche_alarme is left alone.
    fiche_alarme.texte = "à ne pas toucher";
    ouvre_alarmes();
    const TFicheAlarme lue = lit_alarme_dans(1);
    QCOMPARE(fiche_alarme.texte, std::string("à ne pas toucher"));
    // Reading record 0 and writing it over the identical record 1 must change no byte, so the
    // final comparison covers both decoding and encoding.
    lit_alarme(0);
    ecrit_alarme(1);
    ferme_alarmes();

    QCOMPARE(lue.heure, std::string("23:59"));
    QCOMPARE(octets(lue.texte), texte200);
    QCOMPARE(lue.affiche_texte, std::uint8_t(2));
    QCOMPARE(lue.repete, std::uint8_t(0));
    QCOMPARE(lue.date, std::string("29/02/2000"));
    QCOMPARE(lue.frequence, std::int16_t(7));
    QCOMPARE(lue.son, std::string("/sons/r\xE9veil.wav"));
    QCOMPARE(lit_fichier("ALARME"), enregistrement + enregistrement);
}

void TestFichiers::son_par_defaut_coupe_a_60_caracteres()
{
    // The folder alone makes the path long enough to be cut, whatever folder the tests run in.
    const QString long_nom = "un_repertoire_de_donnees_au_nom_bien_plus_long_que_cinquante_caracteres";
    QVERIFY(QDir().mkdir(long_nom));
    QVERIFY(QDir::setCurrent(long_nom));
    fixe_repertoire_donnees();
    // Ten characters of "coucou.wav" added to more than 50 exceed the 60 that the sound field can
    // hold.
    QVERIFY(repertoire_donnees.size() > 50);
    QCOMPARE(repertoire_donnees.back(), '/');
    const std::string coupe = (repertoire_donnees + "coucou.wav").substr(0, 60);

    alarme_par_defaut();
    QCOMPARE(fiche_alarme.son, coupe);
    config_par_defaut();
    QCOMPARE(fiche_config.son_alarme_agenda, coupe);

    ouvre_config();
    ferme_config();
    // The length byte says 60 and the characters take the other 60 bytes of the field, so there is
    // no padding.
    QCOMPARE(lit_fichier("TAV.CFG").mid(177, 61), char(60) + octets(coupe));
}

void TestFichiers::suppression_d_alarme()
{
    ouvre_alarmes();
    for (const char* texte : {"un", "deux", "trois"}) {
        alarme_par_defaut();
        fiche_alarme.texte = texte;
        ecrit_alarme(nombre_alarmes());
    }
    const QByteArray avant = lit_fichier("ALARME");
    // The middle one is removed, so the record after it has to move from 1 to 0-based place 1 of
    // the new file, and the first has to stay.
    supprime_alarme(1);
    QCOMPARE(nombre_alarmes(), 2);
    // Two alarms are left, numbered 0 and 1, so index 2 now lies past the end and gives the
    // end-of-file code.
    QCOMPARE(code_de([] { supprime_alarme(2); }), 100);

    // The lock went to the new file.
    Detenteur autre("ALARME");
    QVERIFY(!autre.tient());
    ferme_alarmes();

    // The first 283 bytes, then what follows offset 566: the record of "deux" is gone and the
    // others are untouched.
    QCOMPARE(lit_fichier("ALARME"), avant.left(283) + avant.mid(2 * 283));
    ouvre_alarmes();
    QCOMPARE(lit_alarme_dans(1).texte, std::string("trois"));
    ferme_alarmes();
}

void TestFichiers::effacer_une_date_sans_fichiers_est_silencieux()
{
    efface_memo_jour(3, 3, 2003);
    efface_agenda(3, 3, 2003);
    // Erasing a date with no files must neither throw nor create them on the way, hidden files
    // included.
    QVERIFY(QDir::current().isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

void TestFichiers::effacer_une_date_supprime_ses_fichiers()
{
    ouvre_jour(3, 3, 2003);
    ferme_jour();
    ouvre_jour(4, 3, 2003);
    ferme_jour();
    efface_memo_jour(3, 3, 2003);
    efface_agenda(3, 3, 2003);
    QVERIFY(!QFile::exists("03_03_03.TAV"));
    QVERIFY(!QFile::exists("03_03_03.ENG"));
    // The next day's files check that only the date asked for is erased.
    QVERIFY(QFile::exists("04_03_03.TAV"));
    QVERIFY(QFile::exists("04_03_03.ENG"));
}

void TestFichiers::nettoyage_des_temporaires()
{
    ecrit_fichier(".tavelorn-tmp-abc123", "reste d'une sauvegarde interrompue");
    ecrit_fichier(".tavelorn-tmp-enCours", "sauvegarde d'une autre copie");
    ecrit_fichier(".autre-fichier-cache", "pas à nous");
    ecrit_fichier("ALARME", "");
    // The lock is what marks a temporary file as in use. The file keeps its name and its place,
    // and only this descriptor tells it from the leftover one.
    const int tenu = ::open(".tavelorn-tmp-enCours", O_RDWR);
    QVERIFY(tenu >= 0);
    QCOMPARE(::flock(tenu, LOCK_EX | LOCK_NB), 0);

    nettoie_temporaires();
    ::close(tenu);
    // The unlocked leftover is gone and the locked one is still there. The hidden file with
    // another prefix and the data file below must not be touched.
    QCOMPARE(temporaires(), QStringList{".tavelorn-tmp-enCours"});
    QVERIFY(QFile::exists(".autre-fichier-cache"));
    QVERIFY(QFile::exists("ALARME"));
}

void TestFichiers::verrou_suit_le_remplacement()
{
    ouvre_jour(14, 12, 1996);
    // Two saves in a row: each may put a new file under the same name, and a lock left on the old
    // one would protect nothing.
    remplace_memo_jour("premier");
    remplace_memo_jour("second");
    ecrit_agenda();
    {
        // flock belongs to the open file description: another open, even in
        // this process, is another holder.
        Detenteur memo("14_12_96.TAV");
        Detenteur agenda("14_12_96.ENG");
        QVERIFY(!memo.tient());
        QVERIFY(!agenda.tient());
        const int autre = ::open("14_12_96.TAV", O_RDWR);
        QVERIFY(::flock(autre, LOCK_EX | LOCK_NB) != 0);
        ::close(autre);
    }
    ferme_jour();
    // The lock must also end with the closing, so that another process can take the file now.
    Detenteur apres("14_12_96.TAV");
    QVERIFY(apres.tient());
}

void TestFichiers::donnees_par_genre()
{
    QTest::addColumn<Genre>("genre");
    QTest::newRow("bloc-notes TAV") << Genre::note;
    QTest::newRow("mémo du jour .TAV") << Genre::memo;
    QTest::newRow("agenda .ENG") << Genre::agenda;
    QTest::newRow("saints SAINT04") << Genre::saints;
    QTest::newRow("alarmes ALARME") << Genre::alarmes;
    QTest::newRow("configuration TAV.CFG") << Genre::config;
}

void TestFichiers::lecture_au_dela_de_la_fin_data()
{
    QTest::addColumn<QString>("nom");
    QTest::addColumn<int>("taille");
    QTest::addColumn<Genre>("genre");
    // The sizes are one byte less than a record, 806, 37, 283 and 241 in turn, so a read that
    // settles for what is there would be noticed.
    QTest::newRow("agenda de 805 octets") << "14_12_96.ENG" << 805 << Genre::agenda;
    QTest::newRow("saints de 36 octets") << "SAINT04" << 36 << Genre::saints;
    QTest::newRow("alarme de 282 octets") << "ALARME" << 282 << Genre::alarmes;
    QTest::newRow("configuration de 240 octets") << "TAV.CFG" << 240 << Genre::config;
    QTest::newRow("mémo vide, octet 0") << "14_12_96.TAV" << 0 << Genre::memo;
    QTest::newRow("bloc-notes vide, octet 0") << "TAV" << 0 << Genre::note;
}

void TestFichiers::lecture_au_dela_de_la_fin()
{
    QFETCH(QString, nom);
    QFETCH(int, taille);
    QFETCH(Genre, genre);
    QByteArray ancien(taille, '\x5A');
    ecrit_fichier(nom, ancien);
    // Opening the memo also opens the day's agenda. A complete .ENG leaves the empty .TAV as the
    // only one that is too short.
    if (genre == Genre::memo)
        ecrit_fichier("14_12_96.ENG", zeros(806));

    // Outside code_de on purpose: a short file has to open without an error, and the failure
    // belongs to the read that follows.
    ouvre(genre);
    QByteArray message;
    QCOMPARE(code_de([genre] { lit_premier(genre); }, &message), 100);
    QCOMPARE(message, fin_de_fichier);
    ferme_tout();
    QCOMPARE(lit_fichier(nom), ancien);
}

void TestFichiers::fichier_tenu_par_un_autre_processus_data()
{
    donnees_par_genre();
}

void TestFichiers::fichier_tenu_par_un_autre_processus()
{
    QFETCH(Genre, genre);
    // Creates the file and closes it again, which leaves its lock free for the other process.
    prepare(genre);
    const QString nom = nom_du_fichier(genre);
    const QByteArray ancien = lit_fichier(nom);

    {
        Detenteur autre_copie(nom);
        QVERIFY(autre_copie.tient());
        QByteArray message;
        QCOMPARE(code_de([genre] { ouvre(genre); }, &message), 32);
        QCOMPARE(message, QByteArray("Erreur E/S 32"));
        // Erasing the date while its file is held must not throw, and must leave that file in
        // place. For the other kinds these calls find no file of that date.
        efface_memo_jour(14, 12, 1996);
        efface_agenda(14, 12, 1996);
        QCOMPARE(lit_fichier(nom), ancien);
    }
    // Once the other process has gone, the same opening has to succeed.
    ouvre(genre);
    ferme_tout();
    QCOMPARE(lit_fichier(nom), ancien);
}

// How a file comes to be readable and not writable.
enum class LectureSeule { laisse_a_root, protege, dossier_a_root, support_en_lecture_seule };
Q_DECLARE_METATYPE(LectureSeule)

void TestFichiers::fichier_en_lecture_seule_data()
{
    QTest::addColumn<Genre>("genre");
    QTest::addColumn<LectureSeule>("cas");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("raison");
    const struct
    {
        const char* nom;
        LectureSeule cas;
        bool present;
        const char* raison;
    } cas[] = {
        {"laissé à root", LectureSeule::laisse_a_root, true, "car il appartient à root"},
        {"à soi, sans droit d'écriture", LectureSeule::protege, true, "car il est protégé en écriture"},
        {"absent d'un dossier à root", LectureSeule::dossier_a_root, false, "car son dossier appartient à root"},
        {"sur un support en lecture seule", LectureSeule::support_en_lecture_seule, true,
         "car le support est en lecture seule"},
    };
    // Six kinds by four cases give 24 rows.
    for (Genre genre : {Genre::note, Genre::memo, Genre::agenda, Genre::saints, Genre::alarmes, Genre::config}) {
        // addRow formats its name in the manner of printf, so it needs a char pointer, and this
        // variable keeps the bytes alive for it.
        const QByteArray fichier = nom_du_fichier(genre).toLatin1();
        for (const auto& c : cas)
            QTest::addRow("%s %s", fichier.constData(), c.nom) << genre << c.cas << c.present << QString::fromUtf8(c.raison);
    }
}

// A file that can be read and not written opens for reading: its bytes are
// read, and every change of it is refused with the file's name and why,
// before anything reaches the disk. A missing file whose folder takes no new
// one reads as the file it would have been created as.
void TestFichiers::fichier_en_lecture_seule()
{
    QFETCH(Genre, genre);
    QFETCH(LectureSeule, cas);
    QFETCH(bool, present);
    QFETCH(QString, raison);
    if (::geteuid() != 0)
        QSKIP("Les propriétaires des fichiers ne se changent que sous root");
    QTemporaryDir point;
    // Only this case mounts something; the others work in the test folder, and point then stays
    // unused.
    const bool monte = cas == LectureSeule::support_en_lecture_seule;
    if (monte) {
        if (::mount("tmpfs", QFile::encodeName(point.path()).constData(), "tmpfs", 0, "size=1m") != 0)
            QSKIP("Montage d'un tmpfs refusé ici: support en lecture seule non vérifié");
        QDir::setCurrent(point.path());
        fixe_repertoire_donnees();
    }
    // Runs on each way out, a failed check or a skip included. It is declared after point, so the
    // file system is unmounted before QTemporaryDir removes its folder, and files are closed
    // before that.
    auto retour = qScopeGuard([&] {
        ferme_tout();
        ::chmod(".", 0755);
        QDir::setCurrent(repertoire_test_);
        if (monte)
            ::umount2(QFile::encodeName(point.path()).constData(), MNT_DETACH);
    });
    // The files must exist before the rights are taken away or the mount turns read-only.
    if (present)
        prepare(genre);
    QStringList noms{nom_du_fichier(genre)};
    if (genre == Genre::memo)
        noms << "14_12_96.ENG";
    for (const QString& nom : noms) {
        if (!present)
            continue;
        // Left to root with 0644, the file can be read by nobody and written by root alone. The
        // other cases use 0444, and the protected file is then given to nobody, so that only its
        // mode stands in the way.
        QVERIFY(::chmod(QFile::encodeName(nom).constData(), cas == LectureSeule::laisse_a_root ? 0644 : 0444) == 0);
        if (cas == LectureSeule::protege)
            QVERIFY(::chown(QFile::encodeName(nom).constData(), utilisateur_nobody, utilisateur_nobody) == 0);
    }
    if (cas == LectureSeule::dossier_a_root)
        QVERIFY(::chmod(".", 0555) == 0);
    if (monte)
        QVERIFY(::mount(nullptr, QFile::encodeName(point.path()).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0);
    // Listed after the last change of rights and compared at the end: the refused save must leave
    // no temporary, copy or new file.
    const QStringList dossier_avant = QDir::current().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const QByteArray ancien = present ? lit_fichier(noms[0]) : QByteArray();

    QByteArray message;
    int code = -1;
    std::optional<std::string> vu;
    {
        // The lowered rights last for this block. Storage calls go inside it, and the checks on
        // the disk come after it.
        SansPrivileges nobody;
        if (!nobody.actif())
            QSKIP("Impossible de quitter les droits de root (seteuid 65534): lecture seule non vérifiée");
        // Asked before the file is opened, so the reason must be known from the file and its
        // folder alone.
        vu = raison_de_lecture_seule_donnee(noms[0].toStdString());
        // Opening may not throw here, even when the file is missing and its folder takes no new
        // one.
        ouvre(genre);
        if (genre == Genre::memo)
            QCOMPARE(octets(lit_memo_jour()), present ? QByteArray("Anniversaire de Paul") : QByteArray());
        if (genre == Genre::alarmes)
            QCOMPARE(nombre_alarmes(), present ? 1 : 0);
        if (genre == Genre::config) {
            lit_config();
            // Holds for a missing configuration too, which must read as the default record.
            QCOMPARE(fiche_config.nom_produit, std::string("TAVELORN"));
        }
        // The change is refused at the save and not at the opening, which is why only this call is
        // wrapped.
        code = code_de([genre] { sauve(genre); }, &message);
        ferme_tout();
        // Erasing must stay silent here as well, and the comparisons below show that it removed
        // nothing.
        efface_memo_jour(14, 12, 1996);
        efface_agenda(14, 12, 1996);
    }
    // Qt Test compares C strings by content and prints both when they differ.
    QCOMPARE(vu.value_or("").c_str(), raison.toUtf8().constData());
    QCOMPARE(code, 5);
    const QString chemin = QFile::decodeName(QByteArray::fromStdString(chemin_donnee(noms[0].toStdString())));
    QCOMPARE(QString::fromUtf8(message),
             QStringLiteral("« %1 » est en lecture seule, %2 : la modification est refusée").arg(chemin, raison));
    QCOMPARE(QDir::current().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), dossier_avant);
    if (present)
        QCOMPARE(lit_fichier(noms[0]), ancien);
}

// A damaged file that can only be read is read for its whole records, and
// neither repaired nor copied aside.
void TestFichiers::fichier_abime_en_lecture_seule()
{
    // One whole record of 283 bytes and 10 stray bytes: 293 / 283 leaves one complete alarm to
    // count.
    const QByteArray abime = QByteArray(alarme::taille, 'a') + QByteArray(10, 'b');
    ecrit_fichier("ALARME", abime);
    QVERIFY(::chmod("ALARME", 0444) == 0);
    {
        SansPrivileges nobody;
        if (!nobody.actif())
            QSKIP("Impossible de quitter les droits de root (seteuid 65534): lecture seule non vérifiée");
        // An empty result goes with a repair that did nothing; the unchanged bytes and the file
        // list below confirm it.
        QCOMPARE(repare_alarmes(), std::string());
        ouvre_alarmes();
        QCOMPARE(nombre_alarmes(), 1);
        ferme_alarmes();
    }
    QCOMPARE(lit_fichier("ALARME"), abime);
    QCOMPARE(QDir::current().entryList(QDir::Files | QDir::Hidden), QStringList{"ALARME"});
}

void TestFichiers::repertoire_en_lecture_seule_data()
{
    QTest::addColumn<Genre>("genre");
    QTest::addColumn<bool>("lien");
    for (Genre genre : {Genre::note, Genre::memo, Genre::agenda, Genre::saints, Genre::alarmes, Genre::config}) {
        const QByteArray nom = nom_du_fichier(genre).toLatin1();
        QTest::addRow("%s", nom.constData()) << genre << false;
        QTest::addRow("%s par un lien", nom.constData()) << genre << true;
    }
}

// Files the user may write in a folder the user may not (a file shared
// through a link into another user's folder): no new file can take their
// place, so each is rewritten in place, with exactly the bytes that a
// replacement writes.
void TestFichiers::repertoire_en_lecture_seule()
{
    QFETCH(Genre, genre);
    QFETCH(bool, lien);
    prepare(genre);
    const QString nom = nom_du_fichier(genre);
    QStringList noms{nom};
    if (genre == Genre::memo)
        noms << "14_12_96.ENG";
    // Read and write for everyone, so that the folder is what prevents a replacement and not the
    // file itself.
    const auto tous = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup
                      | QFile::ReadOther | QFile::WriteOther;
    for (const QString& n : noms)
        QVERIFY(QFile::setPermissions(n, tous));
    // The real files move to a folder that takes no new entries, and links with their names remain
    // where the program looks for them.
    if (lien) {
        QVERIFY(QDir().mkdir("partage"));
        for (const QString& n : noms)
            QVERIFY(QFile::rename(n, "partage/" + n) && QFile::link("partage/" + n, n));
        QVERIFY(::chmod("partage", 0555) == 0);
    }
    const QByteArray ancien = lit_fichier(nom);
    // Taken through the link, so it is the inode of the shared file that must stay the same.
    const ino_t inode = inode_de(nom);

    int code = -1;
    {
        SansPrivileges nobody;
        if (!nobody.actif())
            QSKIP("Impossible de quitter les droits de root (seteuid 65534): lecture seule non vérifiée");
        ouvre(genre);
        code = code_de([genre] { sauve(genre); });
        ferme_tout();
    }
    QCOMPARE(code, 0);
    const QByteArray sur_place = lit_fichier(nom);
    // A save that reported success without writing would pass the inode check, so the content has
    // to differ as well.
    QVERIFY(sur_place != ancien);
    QCOMPARE(inode_de(nom), inode);
    // Replacing the link by an ordinary file would cut the user off from the shared one, so the
    // link must still be there.
    QCOMPARE(QFileInfo(nom).isSymLink(), lien);
    QVERIFY(temporaires().isEmpty());
    QVERIFY(QDir("partage").entryList({".tavelorn-tmp-*"}, QDir::Files | QDir::Hidden).isEmpty());

    // The same save where the file can be replaced.
    ecrit_fichier(nom, ancien);
    // The old bytes are back first, so both saves start from the same state; for the alarms, the
    // append lands on record 1 again.
    ouvre(genre);
    sauve(genre);
    ferme_tout();
    QCOMPARE(lit_fichier(nom), sur_place);
}

bool TestFichiers::monte_disque_plein(QTemporaryDir& point)
{
    const QByteArray chemin = QFile::encodeName(point.path());
    // Mounting needs rights that the test may not have. The callers skip the test on false instead
    // of failing.
    if (::mount("tmpfs", chemin.constData(), "tmpfs", 0, "size=64k") != 0)
        return false;
    QDir::setCurrent(point.path());
    // Called only once the mount is in place. The callers fill the disk themselves with
    // remplit_le_disque, after creating the files they need.
    fixe_repertoire_donnees();
    return true;
}

void TestFichiers::demonte(QTemporaryDir& point)
{
    // Open files and the current directory would keep the file system in use, so both are given up
    // before it is detached.
    ferme_tout();
    QDir::setCurrent(repertoire_test_);
    ::umount2(QFile::encodeName(point.path()).constData(), MNT_DETACH);
}

void TestFichiers::disque_plein_data()
{
    donnees_par_genre();
}

void TestFichiers::disque_plein()
{
    QFETCH(Genre, genre);
    QTemporaryDir point;
    if (!monte_disque_plein(point))
        QSKIP("Montage d'un tmpfs de 64 Kio refusé ici: disque plein non vérifié");
    // Declared after point, so it runs first and the folder is no longer a mount point when
    // QTemporaryDir removes it.
    auto demontage = qScopeGuard([&] { demonte(point); });

    // Loads the settings while there is room: init blanked fiche_config, and the configuration
    // save needs a full record to write.
    ouvre_config();
    lit_config();
    ferme_config();
    prepare(genre);
    const QString nom = nom_du_fichier(genre);
    const QByteArray ancien = lit_fichier(nom);
    // Comes after prepare, so that the only thing lacking room is the save under test.
    remplit_le_disque();

    ouvre(genre);
    QByteArray message;
    QCOMPARE(code_de([genre] { sauve(genre); }, &message), 101);
    QCOMPARE(message, QByteArray("Disque plein"));
    ferme_tout();
    // The old content must survive whole, so a save can't cut or overwrite the file before it has
    // the room for the new one.
    QCOMPARE(lit_fichier(nom), ancien);
    QVERIFY(temporaires().isEmpty());
}

void TestFichiers::creation_sur_disque_plein()
{
    QTemporaryDir point;
    if (!monte_disque_plein(point))
        QSKIP("Montage d'un tmpfs de 64 Kio refusé ici: disque plein non vérifié");
    auto demontage = qScopeGuard([&] { demonte(point); });
    remplit_le_disque();

    // Creating a file needs room too, and the error must come from the opening itself.
    QCOMPARE(code_de([] { ouvre_agenda(14, 12, 1996); }), 101);
    QCOMPARE(code_de([] { ouvre_config(); }), 101);
    // No short file left behind for every later read to refuse.
    QVERIFY(!QFile::exists("14_12_96.ENG"));
    QVERIFY(!QFile::exists("TAV.CFG"));
    QVERIFY(temporaires().isEmpty());

    // This is the file that takes up the room. With it gone, the same opening must succeed, so the
    // failed one may leave nothing behind that blocks it.
    QVERIFY(QFile::remove("bourrage"));
    ouvre_agenda(14, 12, 1996);
    ferme_agenda();
    QCOMPARE(lit_fichier("14_12_96.ENG"), zeros(806));
}

TAV_TEST_NOYAU_MAIN(TestFichiers)

void TestFichiers::messages_des_erreurs_systeme_data()
{
    QTest::addColumn<int>("numero");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("ENOENT traduit") << ENOENT << 2 << "Fichier introuvable";
    // EACCES is 13 on Linux and becomes 5, the code that a refused change of a read-only file also
    // carries.
    QTest::newRow("EACCES traduit") << EACCES << 5 << "Accès au fichier refusé";
    QTest::newRow("ENOSPC traduit") << ENOSPC << 101 << "Disque plein";
    // Untranslated values that happen to equal a code of the table.
    QTest::newRow("EIO n'est pas un refus") << EIO << EIO << "Erreur E/S 5";
    QTest::newRow("EINTR n'est pas un manque de fichiers") << EINTR << EINTR << "Erreur E/S 4";
    // ENETDOWN is 100 on Linux, the number used for reading past the end. The message must come
    // from the translation of the error and not from the number alone.
    QTest::newRow("ENETDOWN n'est pas une fin de fichier") << ENETDOWN << ENETDOWN << "Erreur E/S 100";
}

void TestFichiers::messages_des_erreurs_systeme()
{
    QFETCH(int, numero);
    QFETCH(int, code);
    QFETCH(QString, message);
    const ErreurES erreur = erreur_systeme(numero);
    QCOMPARE(erreur.code(), code);
    QCOMPARE(QString::fromUtf8(erreur.what()), message);
}

// The watch reads the file by blocks of records: the alarms it keeps on both
// sides of a block's end and in the last, shorter block are all found.
void TestFichiers::alarmes_retenues_par_blocs()
{
    QByteArray octets;
    for (int k = 0; k < 1300; ++k) {
        TFicheAlarme alarme;
        // Records 1023 and 1024 lie on both sides of a boundary at 1024, and 1299 is the last of
        // the 1300, in a remainder of 276.
        const bool due = k == 1023 || k == 1024 || k == 1299;
        alarme.heure = due ? "10:00" : "11:00";
        alarme.texte = "alarme " + std::to_string(k);
        alarme.date = "14/12/1996";
        // The program's encoder serves here because the test is about which records are found, not
        // about their bytes.
        const OctetsAlarme enregistrement = encode_alarme(alarme);
        octets.append(reinterpret_cast<const char*>(enregistrement.data()), qsizetype(enregistrement.size()));
    }
    QFile fichier("ALARME");
    QVERIFY(fichier.open(QIODevice::WriteOnly));
    fichier.write(octets);
    // Closing writes out what QFile still buffers, so the alarm file is complete when it is opened
    // again.
    fichier.close();

    ouvre_alarmes();
    const std::vector<TFicheAlarme> dues
        = lit_alarmes_retenues([](const ApercuAlarme& apercu) { return apercu.heure == "10:00"; });
    ferme_alarmes();
    QStringList textes;
    for (const TFicheAlarme& alarme : dues)
        textes << QString::fromStdString(alarme.texte);
    // The order counts as well: the alarms must come back in the order of the file, each one once.
    QCOMPARE(textes, QStringList({"alarme 1023", "alarme 1024", "alarme 1299"}));
}

#include "test_fichiers.moc"
