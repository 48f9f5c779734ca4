/*
 * Holds an editor's text to a stored size by filtering what the user enters. Keys, pasted text and
 * input-method text each go through part_admise, and what it admits replaces the selection through
 * insertPlainText.
 */
#include "platform/memo_limite.h"

#include "platform/cp1252.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>

MemoLimite::MemoLimite(int limite, QWidget* parent)
    : QPlainTextEdit(parent), limite_(limite)
{
}

QString MemoLimite::part_admise(const QString& texte) const
{
    // The selection is about to be replaced, so its bytes count as free. selectedText() marks
    // breaks with U+2029, turned to LF here so that each costs two. With a limit of 10, "abc\nde"
    // takes 7; selecting "c\n" gives back 3, so occupe is 4 and place 6.
    const qsizetype occupe = longueur_stockee(toPlainText())
                             - longueur_stockee(textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
    qsizetype place = limite_ - occupe;
    QString admis;
    for (QChar c : texte) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c == QLatin1Char('\r'))
            c = QLatin1Char('\n');
        // A character outside the code page is skipped and the rest goes on, while one that does
        // not fit ends the loop: what follows it must not slip in, even if shorter.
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
    // Shortcuts and cursor keys stay with the base class; its paste comes back through
    // insertFromMimeData.
    if (!caractere || isReadOnly() || evenement->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
        QPlainTextEdit::keyPressEvent(evenement);
        return;
    }
    const QString admis = part_admise(texte);
    // Inserting an empty string would still delete the selection, so a refused key inserts
    // nothing.
    if (!admis.isEmpty())
        insertPlainText(admis);
    evenement->accept();
}

void MemoLimite::insertFromMimeData(const QMimeData* source)
{
    if (isReadOnly() || !source->hasText())
        return;
    QString texte = source->text();
    // part_admise turns a lone CR into a break, so a CR LF left whole would count and show as two.
    texte.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    insertPlainText(part_admise(texte));
}

void MemoLimite::inputMethodEvent(QInputMethodEvent* evenement)
{
    if (isReadOnly()) {
        evenement->ignore();
        return;
    }
    const QString admis = part_admise(evenement->commitString());
    if (!admis.isEmpty())
        insertPlainText(admis);
    evenement->accept();
}

void MemoLimite::rend_inscriptible(bool inscriptible)
{
    setReadOnly(!inscriptible);
    if (inscriptible) {
        setPlaceholderText(QString());
        return;
    }
    // The placeholder shows only while the editor is empty.
    clear();
    setPlaceholderText(QStringLiteral("Cette page n'a pu être lue : elle ne peut être modifiée."));
}
