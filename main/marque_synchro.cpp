/*
 * Draws the sync's state as a small coloured disc and lets the user act on it. Each etat_change of
 * the SynchroDuBureau leads to actualise, which refreshes visibility, hint and colour, and may
 * post the question about items lost by the server. A click opens a menu built from the same
 * state, which can start a sync or bring that question back. The state itself stays in the
 * SynchroDuBureau and is read afresh each time; the mark remembers only the last count of withheld
 * deletions.
 */
#include "main/marque_synchro.h"

#include "resources/ressources.h"
#include "session/synchro_du_bureau.h"
#include "systeme/temps.h"

#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace {

const QRect place_de_la_marque(227, 116, 16, 16);

// Gives "à 14:05" for an instant of today and "le 03/02 à 14:05" for another day.
QString quand(const QDateTime& instant)
{
    if (instant.date() == maintenant().date())
        return QStringLiteral("à ") + instant.toString(QStringLiteral("HH:mm"));
    return QStringLiteral("le ") + instant.toString(QStringLiteral("dd/MM à HH:mm"));
}

} // namespace

MarqueSynchro::MarqueSynchro(SynchroDuBureau& synchro, QWidget* parent) : QWidget(parent), synchro_(synchro)
{
    setObjectName(QStringLiteral("marque_synchro"));
    setGeometry(place_de_la_marque);
    setCursor(curseur_ressource(QStringLiteral("main_haut")));
    connect(&synchro_, &SynchroDuBureau::etat_change, this, &MarqueSynchro::actualise);
    actualise();
}

void MarqueSynchro::actualise()
{
    setVisible(synchro_.reglee());
    setToolTip(texte_d_etat());
    update();
    // Asked once for each time the server loses items in numbers.
    const int retenues = synchro_.etat().suppressions_retenues;
    // Asks only when the count leaves zero: 0 then 12 asks, 12 then 15 does not, and a return to 0
    // makes the next loss ask again. The timer opens the box from the event loop, not from inside
    // the signal that brought the new state.
    if (retenues > 0 && suppressions_demandees_ == 0)
        QTimer::singleShot(0, this, &MarqueSynchro::demande_pour_les_suppressions);
    suppressions_demandees_ = retenues;
}

void MarqueSynchro::demande_pour_les_suppressions()
{
    const int retenues = synchro_.etat().suppressions_retenues;
    // The count is read again because it may have dropped to zero since the timer was posted. The
    // object name finds a box already open, so the timer and the menu cannot show two.
    if (retenues == 0 || window()->findChild<QMessageBox*>(QStringLiteral("question_suppressions")))
        return;
    auto* question = new QMessageBox(QMessageBox::Question, QStringLiteral("Synchronisation"),
                                     QStringLiteral("%1 éléments de votre agenda ont disparu du serveur. "
                                                    "Rien n'a été effacé ici.\n\nLes effacer ici aussi, ou les "
                                                    "renvoyer au serveur ?")
                                         .arg(retenues),
                                     QMessageBox::NoButton, window());
    question->setObjectName(QStringLiteral("question_suppressions"));
    question->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* effacer = question->addButton(QStringLiteral("Effacer ici"), QMessageBox::DestructiveRole);
    QPushButton* renvoyer = question->addButton(QStringLiteral("Renvoyer au serveur"), QMessageBox::AcceptRole);
    question->addButton(QStringLiteral("Plus tard"), QMessageBox::RejectRole);
    // "Plus tard" matches neither button, so the deletions stay withheld and the menu still offers
    // them.
    connect(question, &QMessageBox::buttonClicked, this, [this, effacer, renvoyer](QAbstractButton* bouton) {
        if (bouton == effacer)
            synchro_.synchronise_maintenant(Suppressions::acceptees);
        else if (bouton == renvoyer)
            synchro_.synchronise_maintenant(Suppressions::renvoyees);
    });
    question->open();
}

QString MarqueSynchro::texte_d_etat() const
{
    // The order sets what wins: a running sync hides everything else, and reasons for waiting hide
    // the last success. Pending changes add a second line to whichever text was chosen.
    const SynchroDuBureau::Etat& etat = synchro_.etat();
    if (etat.en_cours)
        return QStringLiteral("Synchronisation en cours…");
    QString texte;
    if (!etat.raisons.isEmpty())
        texte = QStringLiteral("Synchronisation en attente : ") + etat.raisons.join(QStringLiteral(" ; "));
    else if (etat.derniere_reussie.isValid())
        texte = QStringLiteral("Synchronisé ") + quand(etat.derniere_reussie);
    else
        texte = QStringLiteral("Pas encore synchronisé");
    if (etat.changements_en_attente)
        texte += QStringLiteral("\nVos changements partiront à la prochaine synchronisation.");
    return texte;
}

void MarqueSynchro::paintEvent(QPaintEvent*)
{
    const SynchroDuBureau::Etat& etat = synchro_.etat();
    QColor couleur(0x3f, 0xa3, 0x4d); // level
    // Same precedence as the text, except that pending changes turn the disc grey even after a
    // successful sync.
    if (etat.en_cours)
        couleur = QColor(0x4a, 0x90, 0xc8);
    else if (!etat.raisons.isEmpty())
        couleur = QColor(0xe0, 0x7a, 0x1f);
    else if (etat.changements_en_attente || !etat.derniere_reussie.isValid())
        couleur = QColor(0xb0, 0xb0, 0xb0);
    QPainter peintre(this);
    peintre.setRenderHint(QPainter::Antialiasing);
    peintre.setPen(QPen(QColor(0x30, 0x10, 0x08), 1.5));
    // The light sits at (6, 6), up and left of the disc's centre at (8, 8), which makes it look
    // rounded.
    QRadialGradient degrade(QPointF(6, 6), 9);
    degrade.setColorAt(0, couleur.lighter(150));
    degrade.setColorAt(1, couleur);
    peintre.setBrush(degrade);
    // The pen adds 0.75 on each side, so the outline runs from 0.75 to 15.25 and fits the 16-pixel
    // widget.
    peintre.drawEllipse(QRectF(1.5, 1.5, 13, 13));
}

void MarqueSynchro::mouseReleaseEvent(QMouseEvent* evenement)
{
    // A press dragged off the mark before release does nothing.
    if (evenement->button() != Qt::LeftButton || !rect().contains(evenement->position().toPoint()))
        return;
    QMenu menu(this);
    // The state can hold two lines; each becomes a disabled entry, there to be read only.
    for (const QString& ligne : texte_d_etat().split(QLatin1Char('\n')))
        menu.addAction(ligne)->setEnabled(false);
    menu.addSeparator();
    QAction* maintenant = menu.addAction(QStringLiteral("Synchroniser maintenant"));
    maintenant->setEnabled(!synchro_.etat().en_cours);
    QAction* suppressions = nullptr;
    if (synchro_.etat().suppressions_retenues > 0)
        suppressions = menu.addAction(QStringLiteral("Éléments disparus du serveur…"));
    QAction* choisie = menu.exec(mapToGlobal(QPoint(0, height())));
    // exec returns null when the menu is dismissed, and suppressions is null when nothing is
    // withheld: without the first test, the two nulls would match and open the question.
    if (choisie && choisie == suppressions)
        demande_pour_les_suppressions();
    if (choisie == maintenant)
        synchro_.synchronise_maintenant();
}
