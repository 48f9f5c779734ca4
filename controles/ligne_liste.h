#pragma once

#include <QStyledItemDelegate>

// List rows of 16 pixels, each drawn as its text 2 pixels from the row's left
// edge on one line (a line break inside the text stays in its row), the
// selected row in the highlight colours.
class LigneListe : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* peintre, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
