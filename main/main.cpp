#include "alarms/alarme_horloge.h"
#include "alarms/message_alarme.h"
#include "alarms/saisie_alarme.h"
#include "config/configuration.h"
#include "info/a_propos.h"
#include "info/menu_general.h"
#include "main/form1.h"
#include "main/branchement_synchro.h"
#include "main/splash.h"
#include "controles/aide.h"
#include "session/application.h"
#include "controles/bulle.h"
#include "session/bureau_unique.h"
#include "session/commande_synchro.h"
#include "session/demarrage_automatique.h"
#include "systeme/fin_du_processus.h"
#include "controles/polices.h"
#include "session/premier_plan.h"
#include "session/synchro_du_bureau.h"
#include "systeme/son_differe.h"
#include "systeme/session_graphique.h"
#include "systeme/signaux.h"
#include "resources/ressources.h"
#include "saints/saints.h"
#include "storage/exportation_ics.h"

#include <QDir>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The program run on its own: the launcher (in the PATH) gives the folder,
// enters it and runs this with no argument.
constexpr char usage[] =
    "Usage : tavelorn [-platform NOM]\n"
    "        tavelorn --exporter-ics FICHIER.ics [dossier]\n"
    "        tavelorn --demarrage-automatique oui|non [dossier]\n"
    "        tavelorn --synchronisation ADRESSE UTILISATEUR [dossier]\n"
    "        tavelorn --synchroniser [--accepter-suppressions | --renvoyer] [dossier]\n"
    "        tavelorn --help | --version\n"
    "Ouvre le bureau de l'organiseur TAVELORN sur le dossier courant, qui tient ses\n"
    "données ; un seul bureau par dossier : un second lancement ramène le premier.\n"
    "  -platform NOM           plateforme graphique de Qt (xcb, wayland...)\n"
    "  --exporter-ics FICHIER.ics [dossier]\n"
    "                          écrit les alarmes, l'agenda et les mémos du dossier\n"
    "                          (le dossier courant par défaut) dans un fichier\n"
    "                          iCalendar, sans fenêtre et sans rien changer au dossier\n"
    "  --demarrage-automatique oui|non [dossier]\n"
    "                          ouvre, ou n'ouvre plus, le bureau sur ce dossier (le\n"
    "                          dossier courant par défaut) avec la session\n"
    "  --synchronisation ADRESSE UTILISATEUR [dossier]\n"
    "                          partage l'agenda du dossier avec un serveur CalDAV :\n"
    "                          ADRESSE est celle d'un agenda, ou la racine du serveur\n"
    "                          (l'agenda « TAVELORN » y est alors pris, ou créé) ; le\n"
    "                          mot de passe est lu sur l'entrée standard, jamais gardé\n"
    "  --synchroniser [--accepter-suppressions | --renvoyer] [dossier]\n"
    "                          synchronise une fois le dossier et son agenda, dans les\n"
    "                          deux sens (mot de passe sur l'entrée standard) ; quand\n"
    "                          le serveur a perdu plus de la moitié des éléments,\n"
    "                          rien n'est effacé sans --accepter-suppressions, et\n"
    "                          --renvoyer les lui rend\n"
    "  --help                  affiche cette aide\n"
    "  --version               affiche la version\n";

// What the desk refuses on its command line, said in one line; nothing when
// it may open. Qt's "-platform NOM" is the session's to choose.
std::optional<std::string> refus_des_arguments(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if ((argument == "-platform" || argument == "--platform") && i + 1 < argc)
            ++i;
        else if (argument.starts_with('-'))
            return "option inconnue « " + std::string(argument) + " » (tavelorn --help les donne toutes)";
        else
            return "argument inattendu « " + std::string(argument)
                + " » : le programme s'ouvre sur le dossier courant (tavelorn --help)";
    }
    return std::nullopt;
}

// Why a later launch could open a second desk on this folder, told once the
// desk is up; on standard error too, for a launch from a terminal.
void signale_la_faille(const QString& faille)
{
    const QString texte = QStringLiteral("Un second lancement sur ce dossier pourrait ouvrir un second bureau, "
                                         "dont les alarmes sonneraient deux fois : %1.").arg(faille);
    std::cerr << "TAVELORN : " << texte.toStdString() << "\n";
    auto* boite = new QMessageBox(QMessageBox::Information, QString::fromUtf8(titre_application), texte,
                                  QMessageBox::Ok, Form1);
    boite->setObjectName(QStringLiteral("avis_bureau_unique"));
    boite->button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    boite->setAttribute(Qt::WA_DeleteOnClose);
    boite->open();
}

// TAVELORN_PERIODE_SYNCHRO, in seconds, for whoever wants the automatic
// sync more or less often than every five minutes.
SynchroDuBureau::Delais delais_de_synchro()
{
    SynchroDuBureau::Delais delais;
    bool lue = false;
    const int secondes = qEnvironmentVariableIntValue("TAVELORN_PERIODE_SYNCHRO", &lue);
    if (lue && secondes > 0)
        delais.periode = std::chrono::seconds(secondes);
    return delais;
}

// The desk, from its splash to its last window; returns the exit status once
// all it owns is saved and closed.
int ouvre_le_bureau(int argc, char** argv)
{
    // Before the display, the fonts and the application object: a launch on
    // a folder whose desk is open needs none of them, and ends at once.
    BureauUnique bureau_unique(QDir::currentPath());
    const QByteArray identifiant_de_lancement = qgetenv("DESKTOP_STARTUP_ID");
    if (!bureau_unique.prend_la_place([&] { return jeton_de_lancement(identifiant_de_lancement); }))
        return 0;
    const std::jthread polices = lit_les_polices_du_systeme();
    prepare_session_graphique(argc, argv);
    ApplicationTavelorn application(argc, argv);
    bureau_unique.ecoute();
    intercepte_signaux();
    QTranslator traduction_qt;
    if (traduction_qt.load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        application.installTranslator(&traduction_qt);
    LecteurSonDiffere lecteur_son(QCoreApplication::applicationDirPath() + QStringLiteral("/tavelorn_son.so"));
    installe_lecteur_son(&lecteur_son);
    installe_style_bulles();
    application.installEventFilter(new FiltreAide(&application));

    auto splash = std::make_unique<TSplashForm>();
    splash->show();
    splash->repaint();
    application.processEvents();

    application.setApplicationName(QString::fromUtf8(titre_application));
    // Lets the desktop match the window with its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("fr.tavelorn.Tavelorn"));

    // Created once, in this order; the main window owns the others.
    Form1 = new TForm1;
    a_propos = new Ta_propos(Form1);
    configuration = new Tconfiguration(Form1);
    alarme_horloge = new Talarme_horloge(Form1);
    saints = new Tsaints(Form1);
    message_alarme = new Tmessage_alarme(Form1);
    menu_general = new Tmenu_general(Form1);
    saisie_alarme = new Tsaisie_alarme(Form1);
    ferme_sur_signal(Form1);
    QObject::connect(&bureau_unique, &BureauUnique::relance, Form1,
                     [](const QByteArray& jeton) { amene_au_premier_plan(Form1, jeton); });

    splash->hide();
    splash.reset();

    SynchroDuBureau synchro(QCoreApplication::applicationFilePath(), QDir::currentPath(), delais_de_synchro());
    branche_la_synchro(synchro, *Form1, *alarme_horloge, *configuration);
    repond_aux_demandes_de_synchro(bureau_unique, synchro);

    Form1->show();
    bureau_unique.bureau_pret();
    synchro.demarre();
    if (!bureau_unique.faille().isEmpty())
        signale_la_faille(bureau_unique.faille());
    // Behind the events of the first frame, out of its way.
    QTimer::singleShot(0, &application, rend_les_pages_des_ressources);
    const int code = application.exec();
    delete Form1;
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    // From a terminal or a cron job: no application object, no display.
    const std::string_view premier = argc > 1 ? argv[1] : "";
    if (premier == "--help") {
        std::cout << usage;
        return 0;
    }
    if (premier == "--version") {
        std::cout << "TAVELORN " TAVELORN_VERSION "\n";
        return 0;
    }
    if (premier == option_exporter_ics)
        return commande_exporter_ics({argv + 2, argv + argc}, std::cerr);
    if (premier == option_synchronisation || premier == option_synchroniser
        || premier == option_synchroniser_pour_le_bureau) {
        // One French line per reason, for scripts too: Qt's own notices
        // (a runtime folder missing under cron...) stay out of it.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        QCoreApplication application(argc, argv);
        const std::vector<std::string> arguments(argv + 2, argv + argc);
        if (premier == option_synchronisation)
            return commande_synchronisation(arguments, std::cin, std::cout, std::cerr);
        return commande_synchroniser(arguments, std::cin, std::cout, std::cerr,
                                     premier == option_synchroniser_pour_le_bureau);
    }
    if (premier == option_demarrage_automatique) {
        const char* lanceur = std::getenv("TAVELORN_LANCEUR");
        return commande_demarrage_automatique({argv + 2, argv + argc}, lanceur ? lanceur : "", std::cout, std::cerr);
    }
    if (const std::optional<std::string> refus = refus_des_arguments(argc, argv)) {
        std::cerr << "TAVELORN : " << *refus << ".\n";
        return 2;
    }
    termine_le_processus(ouvre_le_bureau(argc, argv));
}
