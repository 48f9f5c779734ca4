#include "alarms/alarme_horloge.h"
#include "alarms/message_alarme.h"
#include "alarms/saisie_alarme.h"
#include "config/configuration.h"
#include "info/a_propos.h"
#include "info/menu_general.h"
#include "main/form1.h"
#include "main/splash.h"
#include "platform/aide.h"
#include "platform/application.h"
#include "platform/bulle.h"
#include "platform/bureau_unique.h"
#include "platform/demarrage_automatique.h"
#include "platform/fin_du_processus.h"
#include "platform/polices.h"
#include "platform/premier_plan.h"
#include "platform/son_differe.h"
#include "platform/session_graphique.h"
#include "platform/signaux.h"
#include "resources/ressources.h"
#include "saints/saints.h"
#include "storage/exportation_ics.h"

#include <QDir>
#include <QFont>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string_view>

namespace {

// The faces the windows were designed with. "Times New Roman" and "Arial"
// already resolve to their metric twins through fontconfig.
void substitue_polices()
{
    QFont::insertSubstitution(QStringLiteral("System"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
}

// The desk, from its splash to its last window; returns the exit status once
// all it owns is saved and closed.
int ouvre_le_bureau(int argc, char** argv)
{
    const std::jthread polices = lit_les_polices_du_systeme();
    prepare_session_graphique(argc, argv);
    const QByteArray identifiant_de_lancement = qgetenv("DESKTOP_STARTUP_ID");
    ApplicationTavelorn application(argc, argv);
    // Before the splash: a launch on a folder whose desk is open shows nothing.
    BureauUnique bureau_unique(QDir::currentPath());
    try {
        if (!bureau_unique.prend_la_place([&] { return jeton_de_lancement(identifiant_de_lancement); }))
            return 0;
    } catch (const std::exception& erreur) {
        std::cerr << "TAVELORN : " << erreur.what() << ".\n";
        return 1;
    }
    intercepte_signaux();
    QTranslator traduction_qt;
    if (traduction_qt.load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        application.installTranslator(&traduction_qt);
    substitue_polices();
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

    Form1->show();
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
    if (argc > 1 && std::string_view(argv[1]) == option_exporter_ics)
        return commande_exporter_ics({argv + 2, argv + argc}, std::cerr);
    if (argc > 1 && std::string_view(argv[1]) == option_demarrage_automatique) {
        const char* lanceur = std::getenv("TAVELORN_LANCEUR");
        return commande_demarrage_automatique({argv + 2, argv + argc}, lanceur ? lanceur : "", std::cout, std::cerr);
    }
    termine_le_processus(ouvre_le_bureau(argc, argv));
}
