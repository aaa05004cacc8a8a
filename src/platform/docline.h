#pragma once
// One line of a document's grid (bill, invoice, return): the texts of its
// cells as the line entry left them.

#include <QString>
#include <QStringList>

#include "data/textutil.h"

namespace doccore {

template <int ColumnCount>
struct GridLine {
    QStringList cells;
    GridLine()
    {
        cells.reserve(ColumnCount);
        for (int i = 0; i < ColumnCount; ++i)
            cells << QString();
    }
    // The first ColumnCount texts; the cells past the end of texts stay empty.
    explicit GridLine(const QStringList &texts) : GridLine()
    {
        for (int i = 0; i < ColumnCount && i < texts.size(); ++i)
            cells[i] = texts[i];
    }
    QString text(int c) const { return c >= 0 && c < cells.size() ? cells[c] : QString(); }
    double num(int c) const { return util::val(text(c)); }
    void set(int c, const QString &t)
    {
        if (c >= 0 && c < cells.size())
            cells[c] = t;
    }
};

} // namespace doccore
