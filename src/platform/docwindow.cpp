#include "platform/docwindow.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QValidator>
#include <algorithm>
#include <QTableWidgetItem>

#include "platform/flexgrid.h"
#include "platform/gridcelleditor.h"
#include "platform/session.h"

namespace ui {

void editCellAgain(GridCellEditor *editor, int row, int col)
{
    session::gridEditFlag() = QStringLiteral("YES");
    editor->open(row, col);
    editor->editor()->show();
    editor->editor()->setFocus(Qt::OtherFocusReason);
}

namespace {
// Digits with at most one point and, when decimals is 0 or more, at most
// that many digits after it (none: a whole count, no point at all). Blanks around the figure (a figure pasted from
// a statement or a mail, "  250 ") are dropped, so the figure goes in.
class FigureValidator : public QValidator {
public:
    FigureValidator(int decimals, QObject *parent) : QValidator(parent), m_decimals(decimals) {}

    State validate(QString &input, int &pos) const override
    {
        const QString figure = input.trimmed();
        if (figure.size() != input.size()) {
            int lead = 0;
            while (lead < input.size() && input.at(lead).isSpace())
                ++lead;
            pos = std::clamp(pos - lead, 0, int(figure.size()));
            input = figure;
        }
        const int point = input.indexOf(QLatin1Char('.'));
        if (point >= 0 && (m_decimals == 0 || input.indexOf(QLatin1Char('.'), point + 1) >= 0))
            return Invalid;
        for (QChar c : input)
            if (c != QLatin1Char('.') && (c < QLatin1Char('0') || c > QLatin1Char('9')))
                return Invalid;
        if (m_decimals >= 0 && point >= 0 && input.size() - point - 1 > m_decimals)
            return Invalid;
        return Acceptable;
    }

private:
    int m_decimals;
};
} // namespace

QValidator *figureValidator(QObject *parent, int decimals) { return new FigureValidator(decimals, parent); }

void takeFiguresOnly(QLineEdit *box, int decimals) { box->setValidator(figureValidator(box, decimals)); }

QPushButton *commandButton(QWidget *parent, const QString &name, const QString &caption, const QRect &geometry)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setGeometry(geometry);
    b->setAutoDefault(false);
    return b;
}

void commandArray(QWidget *parent, QPushButton **cmd, int n, const char *const *captions, const int *order,
                  const std::function<QRect(int)> &place, const std::function<void(int)> &onClick)
{
    for (int k = 0; k < n; ++k) {
        const int i = order ? order[k] : k;
        cmd[i] = commandButton(parent, QStringLiteral("cmd_%1").arg(i), QString::fromLatin1(captions[i]), place(k));
        QObject::connect(cmd[i], &QPushButton::clicked, parent, [onClick, i] { onClick(i); });
    }
}

void lineCellLook(QWidget *w)
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSizeF(11.25);
    w->setFont(f);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, QColor(4, 199, 204));
    pal.setColor(QPalette::Text, QColor(0, 0, 255));
    w->setPalette(pal);
}

QLabel *placedLabel(QWidget *parent, const QString &text, const QRect &geometry)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(geometry);
    return l;
}

QLineEdit *placedLineEdit(QWidget *parent, const QString &name, int x, int y, int w)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setGeometry(x, y, w, 24);
    return e;
}

QLineEdit *placedDateBox(QWidget *parent, const QString &name, int x, int y)
{
    QLineEdit *e = placedLineEdit(parent, name, x, y, 100);
    e->setInputMask(QStringLiteral("99/99/9999; "));
    return e;
}

QComboBox *placedComboBox(QWidget *parent, const QString &name, bool editable, int x, int y, int w)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(editable);
    if (editable)
        c->setInsertPolicy(QComboBox::NoInsert);
    c->setGeometry(x, y, w, 24);
    return c;
}

void headingCaption(FlexGrid *grid, int row, int col, const QString &caption, Qt::Alignment alignment)
{
    grid->setTextMatrix(row, col, caption);
    if (QTableWidgetItem *it = grid->item(row, col)) {
        QFont f = it->font();
        f.setBold(true);
        f.setUnderline(true);
        f.setPointSize(col == 0 ? 9 : 10);
        it->setFont(f);
        it->setForeground(QColor(128, 0, 0));
        it->setTextAlignment(alignment);
    }
}

} // namespace ui
