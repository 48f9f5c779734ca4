/*
 * Holds a memo to its stored size and character set at the moment text comes in. Typing, pasting
 * and input methods each have their own entry point, and all three pass their text through
 * part_admise before inserting it. Two further states take no typing: an emptied page with an
 * explanation in its place, and a readable page with a grey line at its foot. rend_inscriptible
 * undoes both.
 */
#include "controles/memo_limite.h"

#include "systeme/cp1252.h"
#include "controles/polices.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QTextCursor>

MemoLimite::MemoLimite(int limite, QWidget* parent)
    : QPlainTextEdit(parent), limite_(limite)
{
}

QString MemoLimite::part_admise(const QString& texte) const
{
    // The selection is about to be replaced, so its room counts as free. With a limit of 10, 9
    // bytes held and 3 of them selected, 4 are free: of "ab", a break and "cd", the "ab" and the
    // break go in (1 + 1 + 2).
    const qsizetype occupe = longueur_stockee(toPlainText())
                             - longueur_stockee(textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
    qsizetype place = limite_ - occupe;
    QString admis;
    for (QChar c : texte) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c == QLatin1Char('\r'))
            c = QLatin1Char('\n');
        // A character that cannot be stored is skipped and the rest goes on, whereas the first one
        // that does not fit ends the text, even if a shorter one follows.
        if (c != QLatin1Char('\n') && !representable_cp1252(QString(c)))
            continue;
        const int cout = c == QLatin1Char('\n') ? 2 : 1;
        if (cout > place)
            break;
        place -= cout;
        admis += c;
    }
    return admis;
}

void MemoLimite::keyPressEvent(QKeyEvent* evenement)
{
    const bool retour = evenement->key() == Qt::Key_Return || evenement->key() == Qt::Key_Enter;
    const QString texte = retour ? QStringLiteral("\n") : evenement->text();
    // A tab and the two halves of a character beyond the first plane are text
    // too, held to the limit and the code page like the rest.
    const bool caractere = retour
                           || (!texte.isEmpty()
                               && (texte.at(0).isPrint() || texte.at(0).isSurrogate() || texte.at(0) == QLatin1Char('\t')));
    // Shortcuts, arrows and deletions add no text to measure and keep Qt's handling.
    if (!caractere || isReadOnly() || evenement->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
        QPlainTextEdit::keyPressEvent(evenement);
        return;
    }
    const QString admis = part_admise(texte);
    // A refused key leaves the selection alone: inserting an empty text would delete it.
    if (!admis.isEmpty())
        insertPlainText(admis);
    evenement->accept();
}

void MemoLimite::insertFromMimeData(const QMimeData* source)
{
    if (isReadOnly() || !source->hasText())
        return;
    QString texte = source->text();
    // part_admise makes a break of a lone CR too, so a CR LF pair left as it is would give two.
    texte.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    insertPlainText(part_admise(texte));
}

void MemoLimite::inputMethodEvent(QInputMethodEvent* evenement)
{
    if (isReadOnly()) {
        evenement->ignore();
        return;
    }
    // Composed text arrives here and not as key presses, so it needs the same filter.
    const QString admis = part_admise(evenement->commitString());
    if (!admis.isEmpty())
        insertPlainText(admis);
    evenement->accept();
}

void MemoLimite::rend_inscriptible(bool inscriptible)
{
    setReadOnly(!inscriptible);
    if (ligne_grise_) {
        ligne_grise_->hide();
        setViewportMargins(0, 0, 0, 0);
    }
    if (inscriptible) {
        setPlaceholderText(QString());
        return;
    }
    // Qt shows the placeholder only while the document is empty.
    clear();
    setPlaceholderText(QStringLiteral("Cette page n'a pu être lue : elle ne peut être modifiée."));
}

void MemoLimite::montre_en_lecture_seule(const QString& ligne)
{
    setReadOnly(true);
    setPlaceholderText(QString());
    if (!ligne_grise_) {
        ligne_grise_ = new QLabel(this);
        ligne_grise_->setObjectName(QStringLiteral("ligne_grise"));
        ligne_grise_->setWordWrap(true);
        // Whatever font the user gave the page, the line keeps to its foot.
        ligne_grise_->setFont(police_pixels(QStringLiteral("Arial"), 10, false, true));
        QPalette gris = ligne_grise_->palette();
        gris.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
        ligne_grise_->setPalette(gris);
    }
    ligne_grise_->setText(ligne);
    ligne_grise_->show();
    place_ligne_grise();
}

void MemoLimite::resizeEvent(QResizeEvent* evenement)
{
    QPlainTextEdit::resizeEvent(evenement);
    // isVisibleTo also holds while the memo itself is not yet on screen, so the line is already
    // placed when it appears.
    if (ligne_grise_ && ligne_grise_->isVisibleTo(this))
        place_ligne_grise();
}

// Below the text, never over it: the text's own area gives way.
void MemoLimite::place_ligne_grise()
{
    const QRect contenu = contentsRect();
    // The line wraps, so its height depends on the width and is worked out again at each resize.
    const int hauteur = ligne_grise_->heightForWidth(contenu.width());
    setViewportMargins(0, 0, 0, hauteur);
    ligne_grise_->setGeometry(contenu.left(), contenu.bottom() + 1 - hauteur, contenu.width(), hauteur);
}
