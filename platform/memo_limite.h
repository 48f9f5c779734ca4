#pragma once

#include <QPlainTextEdit>

// A memo whose text fits its stored form: at most `limite` bytes with each
// line break counting two (CR LF), and only characters Windows-1252 can hold.
// Typing or pasting beyond the limit is cut at the limit.
class MemoLimite : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit MemoLimite(int limite, QWidget* parent = nullptr);
    int limite() const { return limite_; }
    // A page that could not be read can never be saved: it takes no typing
    // and says why, instead of losing what the user types.
    void rend_inscriptible(bool inscriptible);

protected:
    void keyPressEvent(QKeyEvent* evenement) override;
    void insertFromMimeData(const QMimeData* source) override;
    void inputMethodEvent(QInputMethodEvent* evenement) override;

private:
    // The part of `texte` that may replace the current selection.
    QString part_admise(const QString& texte) const;

    int limite_;
};
