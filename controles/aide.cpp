#include "controles/aide.h"

#include "controles/dialogue.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QStringDecoder>
#include <QTextBrowser>
#include <QTimer>

namespace {

QPointer<QTextBrowser> navigateur;

QString page_fichier_absent()
{
    return QStringLiteral("<h2>Aide indisponible</h2>"
                          "<p>Le fichier d'aide «&nbsp;DOC.HLP&nbsp;» est introuvable ou illisible.</p>"
                          "<p>Il doit se trouver dans le dossier des données de l'organiseur&nbsp;:<br>%1</p>")
        .arg(QDir::currentPath().toHtmlEscaped());
}

// The data directory's own copy, or, where the folder has none (one that can
// only be read, where the launcher could not put it), the copy installed with
// the program, whose folder the launcher gives.
QString chemin_aide()
{
    const QString propre = QStringLiteral("DOC.HLP");
    const QString partage = qEnvironmentVariable("TAVELORN_PARTAGE");
    return QFile::exists(propre) || partage.isEmpty() ? propre : partage + QLatin1Char('/') + propre;
}

// The file's own <meta charset> decides how it is read (UTF-8 when none).
// The data directory is the current directory: a name relative to it opens
// the file whatever bytes the directory's own name holds.
QString page_aide()
{
    QFile fichier(chemin_aide());
    if (!fichier.open(QIODevice::ReadOnly))
        return page_fichier_absent();
    const QByteArray octets = fichier.readAll();
    if (fichier.error() != QFileDevice::NoError)
        return page_fichier_absent();
    auto decodeur = QStringDecoder::decoderForHtml(octets);
    return decodeur.isValid() ? decodeur.decode(octets) : QString::fromUtf8(octets);
}

// A modal window blocks every window that is not its own, so the help window
// goes with the window the user is working in. Never with a passing window,
// one the user only answers (a message box, deleted once answered, would take
// the help along; an alarm's message, come by itself, would have the help
// shown again over it and its "OK" out of reach): meanwhile the help waits
// where it is.
QWidget* proprietaire_aide()
{
    QWidget* fenetre = QApplication::activeModalWidget();
    if (!fenetre)
        fenetre = QApplication::activeWindow();
    const bool passagere = qobject_cast<QMessageBox*>(fenetre) || (fenetre && fenetre->property(propriete_fenetre_passagere).toBool());
    return passagere ? nullptr : fenetre;
}

void confie_a(QWidget* proprietaire)
{
    if (!proprietaire || proprietaire == navigateur || navigateur->parentWidget() == proprietaire)
        return;
    const QRect place = navigateur->geometry();
    const bool visible = navigateur->isVisible();
    const Qt::WindowStates etat = navigateur->windowState();
    navigateur->setParent(proprietaire, Qt::Window);
    navigateur->setGeometry(place);
    navigateur->setWindowState(etat);
    navigateur->setVisible(visible);
}

QTextBrowser* prepare_navigateur()
{
    QWidget* proprietaire = proprietaire_aide();
    if (!navigateur) {
        navigateur = new QTextBrowser(proprietaire);
        navigateur->setObjectName(QStringLiteral("aide"));
        navigateur->setWindowFlags(Qt::Window);
        navigateur->setWindowTitle(QStringLiteral("Aide de ") + QString::fromUtf8(titre_application));
        navigateur->resize(520, 560);
    } else {
        confie_a(proprietaire);
    }
    return navigateur;
}

int contexte_du_widget(QWidget* widget)
{
    for (; widget; widget = widget->parentWidget()) {
        if (const int contexte = widget->property("contexte_aide").toInt())
            return contexte;
        if (widget->isWindow())
            break;
    }
    return 0;
}

} // namespace

void ouvre_aide(int contexte)
{
    QTextBrowser* aide = prepare_navigateur();
    aide->setHtml(page_aide());
    aide->setProperty("contexte_affiche", contexte);
    aide->show();
    aide->raise();
    aide->activateWindow();
    aide->scrollToAnchor(QString::number(contexte));
}

QTextBrowser* fenetre_aide()
{
    return navigateur;
}

bool FiltreAide::eventFilter(QObject* objet, QEvent* evenement)
{
    // A window opened over the help would block it: the help goes with that
    // window, once the window is up, and stays usable.
    if (evenement->type() == QEvent::WindowBlocked && navigateur && objet == navigateur.data()
        && navigateur->isVisible())
        QTimer::singleShot(0, navigateur, [] { confie_a(proprietaire_aide()); });
    if (evenement->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(evenement)->key() != Qt::Key_F1)
        return QObject::eventFilter(objet, evenement);
    QWidget* depart = QApplication::focusWidget();
    if (!depart)
        depart = QApplication::activeWindow();
    if (const int contexte = contexte_du_widget(depart)) {
        ouvre_aide(contexte);
        return true;
    }
    return QObject::eventFilter(objet, evenement);
}
