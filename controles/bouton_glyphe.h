#pragma once

#include <QPushButton>

// A bitmap button of the design: a push button with a picture and a hint,
// never a default button. With a glyph margin (-1: none), the picture is
// drawn that many pixels from the left edge and the caption 4 pixels after
// it, as the design's buttons drew them; otherwise both are centred together.
class BoutonGlyphe : public QPushButton
{
    Q_OBJECT

public:
    BoutonGlyphe(QWidget* parent, const QString& nom, const QRect& place, const QString& bulle = {});

    // The named bitmap resource at its own size.
    void pose_glyphe(const QString& ressource);

    int marge_glyphe() const { return marge_; }
    void fixe_marge_glyphe(int marge);

protected:
    void paintEvent(QPaintEvent* evenement) override;

private:
    int marge_ = -1;
};
