/*
 * Drives the synchronisation dialog as a chain: a test fills the list of calendars, and an entry
 * selected there is what makes recording possible. Testing and recording each copy what they need
 * from the fields, run on a worker thread and come back to the interface through a QFutureWatcher,
 * whose finished handler updates the widgets. Editing a field, showing the dialog again or hiding
 * it detaches a test under way and empties the list, so recording always follows a successful test
 * of the values shown. A recording is not detached in this way: it runs to its end and its outcome
 * is still signalled.
 */
#include "config/synchronisation.h"

#include "controles/polices.h"
#include "storage/fichiers.h"
#include "sync/client_caldav.h"
#include "sync/reglages_synchro.h"
#include "systeme/erreurs.h"
#include "systeme/fichier_atomique.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <optional>

// What a test brings back from the worker. Errors travel as text here, because the worker turns
// its ErreurTavelorn into a message instead of letting it reach the future.
struct Tsynchronisation::Essai {
    std::vector<AgendaCalDAV> agendas; // those that hold events
    bool basic = false;
    QString erreur; // empty when the server was reached
};

// Both members can be set at once: when the calendar was made but writing the settings then
// failed, the interface must still learn of the new calendar.
struct Tsynchronisation::Enregistrement {
    std::optional<AgendaCalDAV> cree; // the calendar made for the purpose
    QString erreur;                   // empty when recorded
};

namespace {

// No control character anywhere; no blank in an address either.
const QRegularExpression adresse_permise(QStringLiteral("[^\\s\\x00-\\x1f\\x7f]*"));
const QRegularExpression texte_permis(QStringLiteral("[^\\x00-\\x1f\\x7f]*"));

QString message(const std::exception& erreur)
{
    return QString::fromUtf8(erreur.what()) + QLatin1Char('.');
}

// The href stands in for a calendar without a name, so no entry of the list is blank.
QString nom_montre(const AgendaCalDAV& agenda)
{
    return agenda.nom.isEmpty() ? agenda.href : agenda.nom;
}

// The path goes through decodeName so that Qt's file functions get the same file name as the
// storage functions, which work on the raw bytes.
QString chemin_reglages()
{
    return QFile::decodeName(QByteArray::fromStdString(chemin_donnee(nom_reglages_synchro)));
}

// Gives for example "1 agenda." for 1 and "3 agendas." for 3; zero has a sentence of its own.
QString agendas_trouves(std::size_t nombre)
{
    if (nombre == 0)
        return QStringLiteral("Serveur joint : aucun agenda d'événements.");
    return QStringLiteral("Serveur joint : %1 agenda%2.").arg(nombre).arg(nombre > 1 ? QStringLiteral("s") : QString());
}

} // namespace

Tsynchronisation::Tsynchronisation(QWidget* parent)
    : DialogueTavelorn(parent, Qt::Dialog, Placement::centre_sur_le_bureau)
{
    setObjectName(QStringLiteral("synchronisation"));
    setWindowTitle(QStringLiteral("SYNCHRONISATION"));
    setFixedSize(420, 240);
    // F1 looks for this property from the focused widget up through its parents, so in a field
    // that has none it ends here and opens the help at anchor 9.
    setProperty("contexte_aide", 9);
    setFont(police_pixels(QStringLiteral("System"), 13));

    // Lays out one row, label and field at the same height. The rows start 30 pixels apart and are
    // 22 high, which leaves 8 between them.
    auto libelle = [this](const QString& texte, int haut, QWidget* champ) {
        auto l = new QLabel(texte, this);
        l->setGeometry(8, haut, 146, 22);
        l->setBuddy(champ);
        champ->setGeometry(158, haut, 254, 22);
    };
    auto champ = [this](const char* nom, const QRegularExpression& permis, int longueur) {
        auto c = new QLineEdit(this);
        c->setObjectName(QString::fromLatin1(nom));
        c->setValidator(new QRegularExpressionValidator(permis, c));
        c->setMaxLength(longueur);
        return c;
    };
    adresse_ = champ("adresse", adresse_permise, 2000);
    adresse_->setPlaceholderText(QStringLiteral("https://"));
    utilisateur_ = champ("utilisateur", texte_permis, 200);
    mot_de_passe_ = champ("mot_de_passe", texte_permis, 200);
    mot_de_passe_->setEchoMode(QLineEdit::Password);
    agenda_ = new QComboBox(this);
    agenda_->setObjectName(QStringLiteral("agenda"));
    libelle(QStringLiteral("Adresse du serveur"), 10, adresse_);
    libelle(QStringLiteral("Utilisateur"), 40, utilisateur_);
    libelle(QStringLiteral("Mot de passe"), 70, mot_de_passe_);
    libelle(QStringLiteral("Agenda"), 100, agenda_);

    const QFont police_boutons = police_pixels(QStringLiteral("Arial"), 11, true);
    auto bouton = [&](const char* nom, int gauche, const QString& legende, const QString& bulle) {
        auto b = new QPushButton(legende, this);
        b->setObjectName(QString::fromLatin1(nom));
        // With a width of 92, the left edges 8, 112, 216 and 320 leave gaps of 12, and the last
        // button ends at 412, 8 short of the dialog's edge.
        b->setGeometry(gauche, 136, 92, 28);
        b->setFont(police_boutons);
        b->setToolTip(bulle);
        // Buttons of a dialog are auto-default unless told otherwise, and the focused one would
        // then take Return in place of the default button.
        b->setAutoDefault(false);
        return b;
    };
    tester_ = bouton("tester", 8, QStringLiteral("Tester"), QStringLiteral("Joindre le serveur et lister les agendas"));
    enregistrer_ = bouton("enregistrer", 112, QStringLiteral("Enregistrer"),
                          QStringLiteral("Synchroniser avec l'agenda choisi"));
    desactiver_ = bouton("desactiver", 216, QStringLiteral("Désactiver"), QStringLiteral("Ne plus synchroniser"));
    fermer_ = bouton("fermer", 320, QStringLiteral("Fermer"), QStringLiteral("Sortir"));
    // Return in a field tests what was typed.
    tester_->setDefault(true);

    etat_ = new QLabel(this);
    etat_->setObjectName(QStringLiteral("etat"));
    etat_->setGeometry(8, 174, 404, 58);
    etat_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    etat_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    etat_->setWordWrap(true);
    etat_->setMargin(3);
    // The label shows error texts and file names, which must not be interpreted as rich text.
    etat_->setTextFormat(Qt::PlainText);

    // textEdited fires for the user's typing but not for setText, so filling the fields from the
    // recorded settings does not come through here.
    for (QLineEdit* c : {adresse_, utilisateur_, mot_de_passe_})
        connect(c, &QLineEdit::textEdited, this, &Tsynchronisation::oublie_l_essai);
    connect(tester_, &QPushButton::clicked, this, &Tsynchronisation::teste);
    connect(enregistrer_, &QPushButton::clicked, this, &Tsynchronisation::enregistre);
    connect(desactiver_, &QPushButton::clicked, this, &Tsynchronisation::desactive);
    connect(fermer_, &QPushButton::clicked, this, &QDialog::accept);

    const QList<QWidget*> ordre{adresse_, utilisateur_, mot_de_passe_, agenda_, tester_, enregistrer_, desactiver_, fermer_};
    for (qsizetype i = 1; i < ordre.size(); ++i)
        setTabOrder(ordre[i - 1], ordre[i]);
}

// The workers hold tokens that share the stop state, so the request still reaches them after
// arret_ itself is destroyed.
Tsynchronisation::~Tsynchronisation()
{
    arret_.request_stop();
}

// Starts from an empty list and password. Without recorded settings the address and user fields
// keep what they held; with them, the password is what remains to be typed, so it gets the focus.
// The status is cleared before the read so that a read error stays on display.
void Tsynchronisation::active()
{
    oublie_l_essai();
    mot_de_passe_->clear();
    dit({});
    try {
        if (const std::optional<ReglagesSynchro> reglages = lit_reglages(chemin_donnee(nom_reglages_synchro))) {
            adresse_->setText(QString::fromStdString(reglages->adresse));
            utilisateur_->setText(QString::fromStdString(reglages->utilisateur));
        }
    } catch (const ErreurTavelorn& erreur) {
        dit(message(erreur));
    }
    met_a_jour_les_boutons();
    (adresse_->text().isEmpty() ? adresse_ : mot_de_passe_)->setFocus();
}

void Tsynchronisation::hideEvent(QHideEvent* evenement)
{
    // A spontaneous hide comes from the window system, for example when the window is minimised:
    // the test and the typed password are kept then. A recording under way has its own copy of the
    // password and loses nothing here.
    if (!evenement->spontaneous()) {
        oublie_l_essai();
        mot_de_passe_->clear();
    }
    DialogueTavelorn::hideEvent(evenement);
}

// What the list and a test under way said holds no more once a field changed.
void Tsynchronisation::oublie_l_essai()
{
    // Disconnecting keeps the finished handler from running. The worker is not stopped: it goes on
    // to its end and its result is dropped. The status is cleared just in this case, since it then
    // announces a test that no longer counts.
    if (essai_) {
        essai_->disconnect(this);
        essai_->deleteLater();
        essai_ = nullptr;
        dit({});
    }
    // An empty list has index -1, which is what disables recording in met_a_jour_les_boutons.
    agenda_->clear();
    met_a_jour_les_boutons();
}

void Tsynchronisation::teste()
{
    // Detaches any earlier test first, so that at most one can fill the list.
    oublie_l_essai();
    // Strict parsing makes a malformed address invalid where the tolerant mode would try to
    // correct it.
    const QUrl adresse(adresse_->text(), QUrl::StrictMode);
    if (!adresse_acceptee(adresse))
        return dit(QStringLiteral("L'adresse du serveur doit commencer par http:// ou https:// et nommer un hôte."));
    if (utilisateur_->text().isEmpty())
        return dit(QStringLiteral("Le nom d'utilisateur manque."));
    if (mot_de_passe_->text().isEmpty())
        return dit(QStringLiteral("Le mot de passe manque."));
    dit(QStringLiteral("Test du serveur en cours…"));
    auto veilleur = new QFutureWatcher<Essai>(this);
    essai_ = veilleur;
    // Connected before setFuture so that a quick finish cannot be missed. The watcher is deleted
    // later because this runs from its own signal, and its result is still read below.
    connect(veilleur, &QFutureWatcherBase::finished, this, [this, veilleur] {
        essai_ = nullptr;
        veilleur->deleteLater();
        montre_agendas(veilleur->result());
    });
    // The client waits in an event loop of its own, on the worker's thread.
    veilleur->setFuture(QtConcurrent::run([adresse, utilisateur = utilisateur_->text(), mot_de_passe = mot_de_passe_->text(),
                                           arret = arret_.get_token()] {
        // From here on the code runs on the worker: it uses the captured copies and touches no
        // widget, as these belong to the interface's thread.
        Essai essai;
        try {
            ClientCalDAV client(adresse, utilisateur, mot_de_passe);
            client.fixe_arret(arret);
            // Before any request with credentials, which the client then keeps.
            essai.basic = client.sonde_le_defi() == DefiCalDAV::basic;
            // Calendars that do not declare VEVENT, such as one holding just tasks, are left out.
            for (const AgendaCalDAV& agenda : client.decouvre())
                if (agenda.composants.contains(QStringLiteral("VEVENT")))
                    essai.agendas.push_back(agenda);
        } catch (const ErreurTavelorn& erreur) {
            essai.erreur = message(erreur);
        }
        return essai;
    }));
    met_a_jour_les_boutons();
}

// Runs on the interface's thread. After an error the list stays empty, so recording stays
// disabled.
void Tsynchronisation::montre_agendas(const Essai& essai)
{
    if (!essai.erreur.isEmpty()) {
        dit(essai.erreur);
        return met_a_jour_les_boutons();
    }
    // Kept for enregistre, which needs a filled list and therefore always reads the value of the
    // test that filled it.
    basic_ = essai.basic;
    const std::optional<AgendaCalDAV> choisi = agenda_par_defaut(essai.agendas, QUrl(adresse_->text()));
    for (const AgendaCalDAV& agenda : essai.agendas)
        agenda_->addItem(nom_montre(agenda), agenda.href);
    const bool tavelorn_existe = std::any_of(essai.agendas.begin(), essai.agendas.end(), [](const AgendaCalDAV& agenda) {
        return agenda.nom == QLatin1String(nom_agenda_par_defaut);
    });
    // An empty href: the calendar is made when the settings are recorded.
    if (!tavelorn_existe)
        agenda_->addItem(QStringLiteral("Nouvel agenda « %1 »").arg(QLatin1String(nom_agenda_par_defaut)), QString());
    // When choisi is empty the search is for the empty href, that of the entry that makes a new
    // calendar.
    agenda_->setCurrentIndex(agenda_->findData(choisi ? choisi->href : QString()));
    dit(agendas_trouves(essai.agendas.size()));
    met_a_jour_les_boutons();
}

void Tsynchronisation::enregistre()
{
    // Without a selected entry there is nothing to record, and a second recording must not start
    // while one is writing the settings.
    if (agenda_->currentIndex() < 0 || enregistrement_en_cours_)
        return;
    enregistrement_en_cours_ = true;
    dit(QStringLiteral("Enregistrement en cours…"));
    // Copied now because closing the dialog clears the field before the worker may have finished.
    const QString mot_de_passe = mot_de_passe_->text();
    auto veilleur = new QFutureWatcher<Enregistrement>(this);
    // Kept when the dialog closes: the settings are written all the same,
    // and whoever runs the sync needs the password.
    connect(veilleur, &QFutureWatcherBase::finished, this, [this, veilleur, mot_de_passe] {
        veilleur->deleteLater();
        enregistrement_en_cours_ = false;
        montre_enregistrement(veilleur->result(), mot_de_passe);
    });
    const ReglagesSynchro reglages{adresse_->text().toStdString(), utilisateur_->text().toStdString(),
                                   agenda_->currentData().toString().toStdString(), basic_};
    veilleur->setFuture(QtConcurrent::run([reglages, mot_de_passe, arret = arret_.get_token()] {
        Enregistrement fait;
        try {
            ReglagesSynchro a_ecrire = reglages;
            // The calendar is made before the settings are written, so they name its real href. If
            // making it fails, the exception skips the write and the earlier settings stay as they
            // were.
            if (a_ecrire.agenda.empty()) {
                ClientCalDAV client(QUrl(QString::fromStdString(reglages.adresse)),
                                    QString::fromStdString(reglages.utilisateur), mot_de_passe);
                client.fixe_arret(arret);
                fait.cree = client.cree_agenda(QString::fromLatin1(nom_agenda_par_defaut));
                // fait.cree keeps its value even if the write below throws.
                a_ecrire.agenda = fait.cree->href.toStdString();
            }
            enregistre_reglages(a_ecrire);
        } catch (const ErreurTavelorn& erreur) {
            fait.erreur = message(erreur);
        }
        return fait;
    }));
    met_a_jour_les_boutons();
}

void Tsynchronisation::montre_enregistrement(const Enregistrement& fait, const QString& mot_de_passe)
{
    // The calendar made now stands in the list for the entry that made it.
    if (const int nouvel = agenda_->findData(QString()); fait.cree && nouvel >= 0) {
        // If writing failed after the calendar was made, the entry now carries the real href, and
        // pressing Enregistrer again writes the settings without making a second calendar. The
        // search gives -1 when the list was emptied meanwhile, and nothing is changed then.
        agenda_->setItemText(nouvel, nom_montre(*fait.cree));
        agenda_->setItemData(nouvel, fait.cree->href);
    }
    met_a_jour_les_boutons();
    if (!fait.erreur.isEmpty())
        return dit(fait.erreur);
    dit(QStringLiteral("Synchronisation réglée."));
    // Sent on success alone, and also when the dialog has been closed in the meantime.
    emit reglee(mot_de_passe);
}

void Tsynchronisation::desactive()
{
    try {
        // Returning without an exception does not prove that the file is gone, hence the check on
        // the disk below before the sharing is announced as ended.
        efface(chemin_donnee(nom_reglages_synchro));
    } catch (const ErreurTavelorn& erreur) {
        dit(message(erreur));
        return met_a_jour_les_boutons();
    }
    met_a_jour_les_boutons();
    if (QFileInfo::exists(chemin_reglages()))
        return dit(QStringLiteral("Les réglages n'ont pas pu être effacés : le fichier %1 est en lecture seule "
                                  "ou pris par une autre copie de TAVELORN.")
                       .arg(QLatin1String(nom_reglages_synchro)));
    dit(QStringLiteral("Synchronisation désactivée : ce dossier n'est plus partagé."));
    emit desactivee();
}

void Tsynchronisation::dit(const QString& texte)
{
    etat_->setText(texte);
}

// Reads the current state afresh, including the presence of the settings file, so it has to be
// called after a change to the list, the file or the recording flag. Both buttons are off during a
// recording, which keeps a removal from crossing the write.
void Tsynchronisation::met_a_jour_les_boutons()
{
    enregistrer_->setEnabled(agenda_->currentIndex() >= 0 && !enregistrement_en_cours_);
    desactiver_->setEnabled(QFileInfo::exists(chemin_reglages()) && !enregistrement_en_cours_);
}
