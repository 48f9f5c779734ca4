#pragma once

#include <QPlainTextEdit>

class QLabel;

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
    // A page whose file can only be read shows its text whole and takes no
    // typing; a grey line at its foot says so, and why.
    void montre_en_lecture_seule(const QString& ligne);

protected:
    void resizeEvent(QResizeEvent* evenement) override;
    void keyPressEvent(QKeyEvent* evenement) override;
    void insertFromMimeData(const QMimeData* source) override;
    void inputMethodEvent(QInputMethodEvent* evenement) override;

private:
    // The part of `texte` that may replace the current selection.
    QString part_admise(const QString& texte) const;
    void place_ligne_grise();

    int limite_;
    QLabel* ligne_grise_ = nullptr;
};
