/*
 * Checks that the desk and its dialogs show data they may not write, refuse changes with a reason
 * and leave the folder as it was. Each test writes its files while it still has the rights,
 * protects them, then calls devient_l_utilisateur, which records the folder in avant and gives up
 * root, and only then opens a window. The obstacle is the owner when root runs the test and the
 * mode bits otherwise, so the expected messages depend on lance_par_root. At the end the folder is
 * compared with avant, and cleanup restores the rights.
 */
#include "tests/support/sans_privileges.h"
#include "tests/support/soutien_fenetres.h"

#include "alarms/alarme_horloge.h"
#include "alarms/message_alarme.h"
#include "alarms/saisie_alarme.h"
#include "config/configuration.h"
#include "main/form1.h"
#include "controles/geometrie.h"
#include "systeme/temps.h"
#include "saints/saints.h"
#include "storage/fichiers.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTimer>
#include <memory>
#include <sys/stat.h>

// A data folder the user may read and not write: files left to root by a
// run under sudo (the test, run by root, drops to nobody), or, run by a
// user, the user's own files without the write right.
namespace {

const QDateTime quatorze_decembre(QDate(1996, 12, 14), QTime(11, 0));
// Read once when the program starts. The messages are built after the rights are dropped, when
// geteuid() no longer gives 0, so they must use this value and not ask again.
const bool lance_par_root = ::geteuid() == 0;

QString raison_du_fichier()
{
    return lance_par_root ? QStringLiteral("car il appartient à root") : QStringLiteral("car il est protégé en écriture");
}

QString raison_du_dossier()
{
    return lance_par_root ? QStringLiteral("car son dossier appartient à root")
                            : QStringLiteral("car son dossier est protégé en écriture");
}

QString chemin(const char* nom)
{
    return QFile::decodeName(QByteArray::fromStdString(chemin_donnee(nom)));
}

// Both values go to a single arg() call, which replaces the markers in one pass: a "%2" inside the
// path would stay as it is.
QString refus(const char* nom, const QString& raison)
{
    return QStringLiteral("« %1 » est en lecture seule, %2 : la modification est refusée.").arg(chemin(nom), raison);
}

// The files of the folder refused for one cause, said once.
QString montres(const QString& raison)
{
    return QStringLiteral("Les fichiers du dossier « %1 » sont montrés en lecture seule, %2.")
        .arg(QDir::currentPath(), raison);
}

// Every file of the folder and its bytes.
QMap<QString, QByteArray> contenu_du_dossier()
{
    // Hidden and system entries are listed too, so comparing two of these maps reveals a file that
    // was added, removed or altered, even one whose name starts with a dot.
    QMap<QString, QByteArray> contenu;
    for (const QString& nom : QDir::current().entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        contenu[nom] = lit_fichier(nom);
    return contenu;
}

// Fills the folder through the program's own storage functions: each store is opened, its global
// record set, written, then closed. It must run before the files are protected. A QVERIFY that
// fails here leaves this function only, and the calling test goes on, marked as failed.
void ecrit_le_dossier()
{
    ouvre_config();
    // The defaults come first, as they would otherwise overwrite the colour. 0x008000 holds 0x80 =
    // 128 in its middle byte, and the tests expect QColor(0, 128, 0) on the page.
    config_par_defaut();
    fiche_config.couleur_jour = 0x008000;
    ecrit_config();
    ferme_config();

    // Every month: the saints editor opens on January.
    for (int mois = 1; mois <= 12; ++mois) {
        // Each month gets 31 entries, even February, so that day n is at index n - 1: "14/12" with
        // Odile is item 13 of December's list.
        std::vector<TFicheSaint> saints_du_mois;
        for (int jour = 1; jour <= 31; ++jour) {
            saints_du_mois.push_back({QString::asprintf("%02d/%02d", jour, mois).toStdString(),
                                      jour == 14 && mois == 12 ? "Odile" : ""});
        }
        QVERIFY(cree_saints(mois, saints_du_mois));
    }

    // The indexes start at 0 and the widgets at 1: actions[2] is shown in champ3, and cloches[1]
    // is the mark a2, changed through h2. The memo is stored with "\r\n" and shown by the editor
    // with "\n".
    ouvre_jour(14, 12, 1996);
    remplace_memo_jour("Rendez-vous\r\nchez Paul");
    fiche_agenda = TFicheAgenda{};
    fiche_agenda.actions[2] = "Dentiste";
    fiche_agenda.cloches[1] = 1;
    ecrit_agenda();
    ferme_jour();

    ouvre_bloc_note();
    remplace_texte_note("Liste des courses");
    ferme_bloc_note();

    ouvre_alarmes();
    // Set one minute after the fixed time of 11:00, so that it is not due when the desk opens but
    // only when the test moves the clock.
    fiche_alarme = TFicheAlarme{"11:01", "Appeler Paul", 1, 1, "", 0, "/sons/rappel.wav"};
    ecrit_alarme(0);
    ferme_alarmes();
}

QStringList fichiers_des_saints()
{
    return QDir::current().entryList({QStringLiteral("SAINT??")}, QDir::Files);
}

// Under root the mode 0644 lets others read and only the owner write; for a user 0444 removes the
// owner's own write right. It must come before devient_l_utilisateur, since only the owner or root
// may change a mode.
void protege(const QStringList& noms)
{
    for (const QString& nom : noms)
        QVERIFY(::chmod(QFile::encodeName(nom).constData(), ::geteuid() == 0 ? 0644 : 0444) == 0);
}

} // namespace

class TestLectureSeule : public QObject
{
    Q_OBJECT

    LecteurEnregistreur lecteur;
    std::unique_ptr<TForm1> bureau;
    // Root's rights stay dropped while this object lives; destroying it gives them back, which
    // cleanup relies on.
    std::unique_ptr<SansPrivileges> utilisateur;
    QMap<QString, QByteArray> avant;

    // From here on the test is the user: root passes every mode.
    void devient_l_utilisateur()
    {
        // The record is taken once the files are written and protected, and before any window
        // opens, so a later difference comes from the program under test.
        avant = contenu_du_dossier();
        utilisateur = std::make_unique<SansPrivileges>();
        // Still being root here would make every refusal fail to appear, so the test stops. A user
        // who was never root passes this check directly.
        if (::geteuid() == 0)
            QFAIL("Impossible de quitter les droits de root (seteuid 65534)");
    }

    // The desk and the text of the one box of its start-up, an information.
    void ouvre_bureau(QString& avis)
    {
        // The string is shared with the lambda, which runs later from the event loop and may
        // outlive this function if a check below returns early. Such checks need a void function,
        // so the text goes back through avis.
        auto texte = std::make_shared<QString>();
        auto vu = agit_sur_modal("QMessageBox", [texte](QWidget* boite) {
            // A box with another icon gets a prefix, so the comparison made by the caller fails
            // and shows the reason in its message.
            const bool information = static_cast<QMessageBox*>(boite)->icon() == QMessageBox::Information;
            *texte = information ? texte_boite(boite) : QStringLiteral("(pas une information) ") + texte_boite(boite);
            static_cast<QMessageBox*>(boite)->accept();
        });
        fixe_maintenant(quatorze_decembre);
        bureau = std::make_unique<TForm1>();
        bureau->show();
        QTRY_VERIFY_WITH_TIMEOUT(*vu, 5000);
        avis = *texte;
        QApplication::setActiveWindow(bureau.get());
        QVERIFY(QTest::qWaitForWindowActive(bureau.get()));
    }

    // "Quitter" ends at once, with no box, and the folder is as it was.
    void quitte_sans_rien_ecrire(TForm1* f)
    {
        // Should a box appear, it is accepted, so that the test does not hang on it, and *boite
        // becomes true. The wait of 1200 ms outlasts the 1000 ms given here, so a late box is
        // caught too.
        auto boite = agit_sur_modal("QMessageBox", [](QWidget* b) { static_cast<QDialog*>(b)->accept(); }, 1000);
        clic_reel(enfant<QWidget>(f, "quitter"));
        QVERIFY(!f->isVisible());
        QTest::qWait(1200);
        QVERIFY(!*boite);
        QCOMPARE(contenu_du_dossier(), avant);
    }

    // A change the file cannot take: the box names the file and says why.
    static void refus_attendu(const std::function<void()>& geste, const QString& attendu)
    {
        // The answer to the box is prepared before the gesture, which may not return until the box
        // is closed. QTRY_VERIFY also allows for a box that opens after the gesture has returned.
        auto texte = std::make_shared<QString>();
        auto vu = agit_sur_modal("QMessageBox", [texte](QWidget* boite) {
            *texte = texte_boite(boite);
            static_cast<QMessageBox*>(boite)->accept();
        });
        geste();
        QTRY_VERIFY(*vu);
        QCOMPARE(*texte, attendu);
    }

private slots:
    void initTestCase()
    {
        // One instance of each dialog serves every test, through the program's global pointers.
        // The geometry is set before they are built.
        installe_lecteur_son(&lecteur);
        geometrie_main = geometrie_du_bureau(100, 40);
        message_alarme = new Tmessage_alarme;
        configuration = new Tconfiguration;
        saints = new Tsaints;
        saisie_alarme = new Tsaisie_alarme;
        alarme_horloge = new Talarme_horloge;
    }

    // The folder is the user's, as after a run under sudo in it.
    void init()
    {
        // The folder is emptied first, then given to nobody: in it the user may create files, and
        // only the protected ones resist.
        vide_le_dossier(QDir::currentPath());
        if (::geteuid() == 0)
            QVERIFY(::chown(".", utilisateur_nobody, utilisateur_nobody) == 0);
        fixe_repertoire_donnees();
        lecteur.joues.clear();
    }

    void cleanup()
    {
        // The order matters: the desk closes while the user's rights still apply, then root comes
        // back, and only root can take the folder back. The mode 0755 undoes the 0555 of the last
        // test, without which a plain user could not empty the folder in init.
        bureau.reset();
        utilisateur.reset();
        if (::geteuid() == 0)
            (void)!::chown(".", 0, 0);
        ::chmod(".", 0755);
        libere_maintenant();
    }

    void tout_est_montre_rien_n_est_ecrit()
    {
        ecrit_le_dossier();
        // Every file the desk reads is protected, so the start-up box gives one reason for them
        // all, in the plural, instead of a box for each.
        protege(QStringList{"TAV.CFG", "14_12_96.TAV", "14_12_96.ENG", "TAV", "ALARME"} + fichiers_des_saints());
        devient_l_utilisateur();
        QString avis;
        ouvre_bureau(avis);
        TForm1* f = bureau.get();

        const QString raison = raison_du_fichier();
        QCOMPARE(avis, montres(lance_par_root ? QStringLiteral("car ils appartiennent à root")
                                              : QStringLiteral("car ils sont protégés en écriture")));

        // The page as its files hold it, the configuration's colour and the saint.
        auto memo = enfant<QPlainTextEdit>(f, "edit_bloc_calendrier");
        QCOMPARE(memo->toPlainText(), QStringLiteral("Rendez-vous\nchez Paul"));
        QCOMPARE(enfant<QLineEdit>(f, "champ3")->text(), QStringLiteral("Dentiste"));
        // Only the second hour has a bell in the file; the empty mark beside it shows that the
        // bells are not shifted by one.
        QVERIFY(!enfant<QLabel>(f, "a2")->pixmap().isNull());
        QVERIFY(enfant<QLabel>(f, "a3")->pixmap().isNull());
        QCOMPARE(texte_label(f, "saint_du_jour"), QStringLiteral("Odile"));
        QCOMPARE(couleur_texte(enfant<QWidget>(f, "jour")), QColor(0, 128, 0));
        auto ligne = enfant<QLabel>(memo, "ligne_grise");
        QVERIFY(ligne->isVisible());
        QCOMPARE(ligne->text(), QStringLiteral("Page en lecture seule, %1.").arg(raison));
        // The grey line must start at or below the bottom of the text area, so that it hides no
        // line of the memo.
        QVERIFY(ligne->geometry().top() >= memo->viewport()->geometry().bottom());

        // Typing is refused, in the memo and in a slot.
        clic_reel(memo);
        frappe_reelle(f, QStringLiteral("xyz"));
        // Return and, further down, Backspace are tried besides letters, because they change a
        // text without typing a character into it.
        touche_reelle(f, Qt::Key_Return);
        QCOMPARE(memo->toPlainText(), QStringLiteral("Rendez-vous\nchez Paul"));
        auto creneau = enfant<QLineEdit>(f, "champ3");
        clic_reel(creneau);
        frappe_reelle(f, QStringLiteral("xyz"));
        touche_reelle(f, Qt::Key_Backspace);
        QCOMPARE(creneau->text(), QStringLiteral("Dentiste"));

        // A bell cannot be changed: the user is told which file and why.
        refus_attendu([&] { double_clic_reel(enfant<QWidget>(f, "h2")); }, refus("14_12_96.ENG", raison));
        // The refused double click must leave the mark in place, or the page would show a state
        // the file does not hold.
        QVERIFY(!enfant<QLabel>(f, "a2")->pixmap().isNull());

        // The alarms still ring.
        auto texte = std::make_shared<QString>();
        auto sonne = agit_sur_modal("Tmessage_alarme", [texte](QWidget* fenetre) {
            *texte = enfant<QLabel>(fenetre, "Label1")->text();
            QTest::mouseClick(enfant<QWidget>(fenetre, "ok"), Qt::LeftButton);
        });
        // The clock passes 11:01 by five seconds and the timer's tick is then provoked, so the
        // test need not wait for a real minute.
        fixe_maintenant(QDateTime(quatorze_decembre.date(), QTime(11, 1, 5)));
        QVERIFY(tic_reel(enfant<QTimer>(f, "Timer2")));
        QTRY_VERIFY(*sonne);
        QCOMPARE(*texte, QStringLiteral("Appeler Paul"));
        // The list holds the alarm's sound alone, so the refusals before it played nothing.
        QCOMPARE(lecteur.joues, std::vector<std::string>{"/sons/rappel.wav"});

        // The note page, shown and read-only too, and back.
        clic_reel(enfant<QWidget>(f, "bloc"));
        auto note = enfant<QPlainTextEdit>(f, "edit_bloc_note");
        QCOMPARE(note->toPlainText(), QStringLiteral("Liste des courses"));
        frappe_reelle(f, QStringLiteral("xyz"));
        QCOMPARE(note->toPlainText(), QStringLiteral("Liste des courses"));
        QCOMPARE(enfant<QLabel>(note, "ligne_grise")->text(), QStringLiteral("Bloc-notes en lecture seule, %1.").arg(raison));
        clic_reel(enfant<QWidget>(f, "bloc"));
        QCOMPARE(memo->toPlainText(), QStringLiteral("Rendez-vous\nchez Paul"));

        quitte_sans_rien_ecrire(f);
    }

    // Every dialog that would write shows what the file holds and refuses
    // the change before the user makes it.
    void les_dialogues_refusent_les_changements()
    {
        ecrit_le_dossier();
        protege(QStringList{"TAV.CFG", "ALARME"} + fichiers_des_saints());
        devient_l_utilisateur();
        // No desk is built in this test, so the configuration has to be read here before its
        // dialog is shown.
        lit_la_configuration();
        const QString raison = raison_du_fichier();

        configuration->show();
        QVERIFY(QTest::qWaitForWindowExposed(configuration));
        refus_attendu([] { clic_reel(enfant<QWidget>(configuration, "b4")); }, refus("TAV.CFG", raison));
        auto son_de_page = enfant<QCheckBox>(configuration, "c1");
        // The state is noted before the click, because a check box toggles by itself: the refusal
        // has to leave it as it was.
        const bool coche = son_de_page->isChecked();
        refus_attendu([&] { clic_reel(son_de_page); }, refus("TAV.CFG", raison));
        QCOMPARE(son_de_page->isChecked(), coche);
        QCOMPARE(fiche_config.couleur_jour, 0x008000);
        configuration->hide();

        auto saint_refuse = std::make_shared<QString>();
        auto editeur_vu = agit_sur_modal("Tsaints", [saint_refuse](QWidget* editeur) {
            QCOMPARE(enfant<QListWidget>(editeur, "liste")->count(), 31);
            // The editor opens on January, and one step back wraps round to December, whose
            // fourteenth line is item 13.
            clic_reel(enfant<QWidget>(editeur, "moins1"));
            QCOMPARE(enfant<QListWidget>(editeur, "liste")->item(13)->text(), QStringLiteral("14/12 - Odile"));
            auto champ = enfant<QLineEdit>(editeur, "champ");
            clic_reel(champ);
            // A single letter is enough to bring the refusal, and the field must still be empty
            // afterwards. This box opens above the editor, which is itself modal.
            refus_attendu([&] { frappe_reelle(editeur, QStringLiteral("x")); }, refus("SAINT12", raison_du_fichier()));
            *saint_refuse = champ->text();
            static_cast<QDialog*>(editeur)->reject();
        });
        // exec() returns only when the function prepared above has rejected the dialog, so that
        // function must be in place first.
        saints->exec();
        QVERIFY(*editeur_vu);
        QCOMPARE(*saint_refuse, QString());

        auto alarmes_vues = agit_sur_modal("Talarme_horloge", [](QWidget* liste) {
            QCOMPARE(enfant<QListWidget>(liste, "liste")->item(0)->text(), QStringLiteral("11:01 : Appeler Paul"));
            for (const char* bouton : {"creer1", "modifier1", "supprimer1"})
                refus_attendu([&] { clic_reel(enfant<QWidget>(liste, bouton)); }, refus("ALARME", raison_du_fichier()));
            static_cast<QDialog*>(liste)->reject();
        });
        alarme_horloge->exec();
        QVERIFY(*alarmes_vues);
        // Creating and modifying are refused at the button, before the entry dialog opens, so the
        // user never fills in a form that cannot be saved.
        QVERIFY(!saisie_alarme->isVisible());

        QCOMPARE(contenu_du_dossier(), avant);
    }

    // A folder the user may not write, without today's page: the page is
    // empty and read-only, and nothing is created.
    void dossier_en_lecture_seule_sans_la_page_du_jour()
    {
        ecrit_le_dossier();
        // The files are removed while the folder can still be written, since deleting needs that
        // right on the folder and not on the file. TAV.CFG stays, so the page must still take its
        // colour from it.
        for (const QString& nom : QStringList{"14_12_96.TAV", "14_12_96.ENG", "TAV", "ALARME"} + fichiers_des_saints())
            QVERIFY(QFile::remove(nom));
        protege({"TAV.CFG"});
        if (::geteuid() == 0)
            QVERIFY(::chown(".", 0, 0) == 0);
        // The mode 0555 lets the folder be listed and entered but allows no new file. Under root
        // it also needs the change of owner above, which has to come before the rights are
        // dropped.
        QVERIFY(::chmod(".", 0555) == 0);
        devient_l_utilisateur();
        QString avis;
        ouvre_bureau(avis);
        TForm1* f = bureau.get();

        // The page has no file of its own to blame, so its line gives the folder as the reason,
        // while the start-up box names the folder and its files together.
        const QString dossier = raison_du_dossier();
        QCOMPARE(avis, montres(lance_par_root ? QStringLiteral("car ce dossier et ses fichiers appartiennent à root")
                                              : QStringLiteral("car ce dossier et ses fichiers sont protégés en écriture")));
        auto memo = enfant<QPlainTextEdit>(f, "edit_bloc_calendrier");
        QCOMPARE(memo->toPlainText(), QString());
        QVERIFY(memo->isReadOnly());
        QCOMPARE(enfant<QLabel>(memo, "ligne_grise")->text(), QStringLiteral("Page en lecture seule, %1.").arg(dossier));
        QCOMPARE(couleur_texte(enfant<QWidget>(f, "jour")), QColor(0, 128, 0));

        // Another day of the folder reads the same way.
        clic_reel(enfant<QWidget>(f, "corne_droite"));
        // The turn itself is allowed; the 15th has no file either and must be read-only in turn,
        // with nothing saved for the page left.
        QCOMPARE(texte_label(f, "date_jour"), QStringLiteral("15"));
        QVERIFY(memo->isReadOnly());

        quitte_sans_rien_ecrire(f);
    }
};

TAV_TEST_MAIN(TestLectureSeule)
#include "test_lecture_seule.moc"
