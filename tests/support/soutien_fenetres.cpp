/*
 * Drives windows the way a user would and reads back what they show. Clicks and keys are sent to
 * the native window, so a widget must have been shown before its window handle can be used. Modal
 * dialogs are answered from a polling timer armed before the blocking call, and choisit_le_fichier
 * builds on it. Results reach the test through shared flags, which outlive both the timer and the
 * caller's scope.
 */
#include "tests/support/soutien_fenetres.h"

#include "resources/ressources.h"

#include <QApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QWindow>

std::shared_ptr<bool> agit_sur_modal(const char* classe, std::function<void(QWidget*)> action, int delai_ms)
{
    // A copy, because the timer reads the name long after this call has returned.
    const QByteArray nom_classe(classe);
    auto fait = std::make_shared<bool>(false);
    auto chrono = std::make_shared<QElapsedTimer>();
    chrono->start();
    auto minuterie = new QTimer(qApp);
    minuterie->setInterval(20);
    QObject::connect(minuterie, &QTimer::timeout, minuterie, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->inherits(nom_classe.constData())) {
            // The wait below runs the event loop: a timer still ticking would enter this code
            // again for the same widget.
            minuterie->stop();
            minuterie->deleteLater();
            // A user's keys and clicks reach a window once it is active; before
            // that the focus is still in the window it opened from.
            QPointer<QWidget> garde(modal);
            if (!QTest::qWaitForWindowActive(modal))
                qWarning() << nom_classe << "jamais actif";
            // The widget may be destroyed during the wait. The flag then stays false and the
            // action is not called.
            if (!garde)
                return;
            *fait = true;
            action(modal);
        } else if (chrono->elapsed() > delai_ms) {
            minuterie->stop();
            minuterie->deleteLater();
        }
    });
    minuterie->start();
    return fait;
}

QString texte_boite(QWidget* boite)
{
    auto message = qobject_cast<QMessageBox*>(boite);
    return message ? message->text() : QString();
}

namespace {

QPoint dans_la_fenetre(QWidget* widget, QPoint point)
{
    // QPoint(0, 0) is null too, so it means the centre, not the top-left corner.
    if (point.isNull())
        point = widget->rect().center();
    return widget->mapTo(widget->window(), point);
}

} // namespace

void clic_reel(QWidget* widget, QPoint point)
{
    QTest::mouseClick(widget->window()->windowHandle(), Qt::LeftButton, {}, dans_la_fenetre(widget, point));
}

void double_clic_reel(QWidget* widget, QPoint point)
{
    QTest::mouseDClick(widget->window()->windowHandle(), Qt::LeftButton, {}, dans_la_fenetre(widget, point));
}

namespace {

void clic_a_l_instant(QWindow* fenetre, QPointF place_globale, int instant)
{
    // Each window gets the same screen point in its own coordinates. The button is held in the
    // press event's state and no longer in the release's.
    const QPointF place = fenetre->mapFromGlobal(place_globale.toPoint());
    qt_handleMouseEvent(fenetre, place, place_globale, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, {},
                        instant);
    qt_handleMouseEvent(fenetre, place, place_globale, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, {},
                        instant);
    QCoreApplication::processEvents();
}

} // namespace

void double_clic_a_cheval(QWidget* premier, QWidget* fenetre_du_second)
{
    // Taken before the first click, which may move or close that window.
    const QPointF place_globale = premier->mapToGlobal(QPointF(premier->rect().center()));
    // Clear of QTest's own clicks, which it spaces so that they never pair.
    QTest::lastMouseTimestamp += 2 * QTest::mouseDoubleClickInterval;
    // With an interval of 500 and a last timestamp of T, the clicks fall at T+1000 and T+1100,
    // close enough to pair, and the next QTest click starts from T+2100.
    clic_a_l_instant(premier->window()->windowHandle(), place_globale, QTest::lastMouseTimestamp);
    clic_a_l_instant(fenetre_du_second->window()->windowHandle(), place_globale, QTest::lastMouseTimestamp + 100);
    QTest::lastMouseTimestamp += 100 + 2 * QTest::mouseDoubleClickInterval;
}

void frappe_reelle(QWidget* fenetre, const QString& texte)
{
    // The key code comes from the upper-case letter and the text keeps the case: 'a' is sent as
    // Key_A with the text "a", without Shift.
    for (QChar c : texte)
        QTest::sendKeyEvent(QTest::Click, fenetre->window()->windowHandle(), Qt::Key(c.toUpper().unicode()),
                            QString(c), Qt::NoModifier);
}

void touche_reelle(QWidget* fenetre, Qt::Key touche, Qt::KeyboardModifiers modificateurs)
{
    QTest::keyClick(fenetre->window()->windowHandle(), touche, modificateurs);
}

TGeometrie geometrie_du_bureau(int gauche, int haut)
{
    QWidget sonde;
    sonde.resize(411, 455);
    sonde.show();
    if (!QTest::qWaitForWindowExposed(&sonde))
        qFatal("window not exposed");
    // The frame's left and top thickness: contents at (104, 130) in a frame at (100, 100) give (4,
    // 30).
    const QPoint bord = sonde.geometry().topLeft() - sonde.frameGeometry().topLeft();
    return {gauche, haut, 411, 455, bord.x(), bord.y()};
}

QPoint coin_du_glyphe(QAbstractButton* bouton)
{
    const QImage image = bouton->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage glyphe = bouton->icon().pixmap(bouton->iconSize()).toImage().convertToFormat(QImage::Format_ARGB32);
    // The bound includes the last place that fits: a picture 16 wide in a button 30 wide is tried
    // at x from 0 to 14. Pixels that are not fully opaque are skipped, as they blend with the
    // background.
    for (int y = 0; y + glyphe.height() <= image.height(); ++y) {
        for (int x = 0; x + glyphe.width() <= image.width(); ++x) {
            bool trouve = true;
            for (int gy = 0; trouve && gy < glyphe.height(); ++gy)
                for (int gx = 0; trouve && gx < glyphe.width(); ++gx)
                    trouve = qAlpha(glyphe.pixel(gx, gy)) < 255 || image.pixel(x + gx, y + gy) == glyphe.pixel(gx, gy);
            if (trouve)
                return {x, y};
        }
    }
    return {-1, -1};
}

bool tic_reel(QTimer* minuterie)
{
    const int intervalle = minuterie->interval();
    QSignalSpy tics(minuterie, &QTimer::timeout);
    // Changing the interval of a running timer restarts it, so the tick comes after about 1 ms.
    // Putting the old value back starts a full interval again. A stopped timer gives no tick, and
    // the wait ends after 5 seconds.
    minuterie->setInterval(1);
    const bool vu = tics.wait(5000);
    minuterie->setInterval(intervalle);
    return vu;
}

std::shared_ptr<bool> choisit_le_fichier(const QString& chemin)
{
    auto accepte = std::make_shared<bool>(false);
    // The flag returned here is dropped: it would only tell that a dialog appeared, not that it
    // took the path.
    agit_sur_modal("QFileDialog", [chemin, accepte](QWidget* dialogue) {
        // The user types into the name field with the focus: only then does
        // the typed name replace the entry the dialog opened with.
        auto nom = enfant<QLineEdit>(dialogue, "fileNameEdit");
        nom->setFocus(Qt::MouseFocusReason);
        nom->setText(chemin);
        auto boite = static_cast<QFileDialog*>(dialogue);
        // accept is protected in QFileDialog but public in QDialog; being virtual, the call still
        // runs the file dialog's own version.
        static_cast<QDialog*>(boite)->accept(); // QFileDialog::accept checks the name
        *accepte = !boite->isVisible();
        // A refused path leaves the dialog open, and the test would stay blocked in its modal loop
        // without the reject.
        if (!*accepte) {
            qWarning() << "dialogue de fichier resté ouvert sur" << boite->selectedFiles();
            boite->reject();
        }
    });
    return accepte;
}

void clique(QWidget* fenetre, const char* nom)
{
    // Sent straight to the child, without the window's routing that clic_reel goes through.
    QTest::mouseClick(enfant<QWidget>(fenetre, nom), Qt::LeftButton);
}

QString texte_label(QWidget* fenetre, const char* nom)
{
    return enfant<QLabel>(fenetre, nom)->text();
}

QColor couleur_texte(QWidget* widget)
{
    // Line edits draw with the Text role, labels with WindowText.
    return widget->palette().color(qobject_cast<QLineEdit*>(widget) ? QPalette::Text : QPalette::WindowText);
}

QImage image_de(const QString& nom)
{
    return bitmap_ressource(nom).toImage().convertToFormat(QImage::Format_ARGB32);
}

// From 0 for equal colours to 255; alpha does not count. If red differs by 30 everywhere and the
// rest is equal, the result is 10. The first picture sets the bounds and must have at least one
// pixel.
double ecart_moyen(const QImage& a, const QImage& b)
{
    double somme = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            somme += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return somme / (3.0 * a.width() * a.height());
}
