#include "platform/docwindow.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QValidator>
#include <QFocusEvent>
#include <algorithm>
#include <utility>
#include <QTableWidgetItem>

#include "platform/flexgrid.h"
#include "platform/gridcelleditor.h"
#include "platform/messages.h"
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
// What is wrong with a text as a figure of a box, as far as the rule says so.
enum class Fault {
    None,
    NotAFigure, // a character no figure holds, a second point, a digit past the decimals
    Point,      // a point in a figure of whole numbers
    Comma,      // a comma that does not group thousands
    Minus       // a sign: no figure box takes a negative figure
};

struct Reading {
    QValidator::State state = QValidator::Acceptable;
    Fault fault = Fault::None;
};

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Reads a figure (blanks around it already dropped) by the rule of the
// header: Intermediate while its last group of thousands is still being
// typed ("1,", "12,34", "1,500,2"), Invalid with the fault when the rule
// refuses it.
Reading readFigure(const QString &figure, int decimals)
{
    bool minus = false;
    for (QChar c : figure) {
        if (c == QLatin1Char('-'))
            minus = true;
        else if (!isDigit(c) && c != QLatin1Char('.') && c != QLatin1Char(','))
            return {QValidator::Invalid, Fault::NotAFigure};
    }
    if (minus)
        return {QValidator::Invalid, Fault::Minus};
    const int point = figure.indexOf(QLatin1Char('.'));
    if (point >= 0 && figure.indexOf(QLatin1Char('.'), point + 1) >= 0)
        return {QValidator::Invalid, Fault::NotAFigure};
    if (point >= 0 && decimals == 0)
        return {QValidator::Invalid, Fault::Point};
    if (point >= 0 && figure.indexOf(QLatin1Char(','), point) >= 0)
        return {QValidator::Invalid, Fault::Comma};
    QValidator::State state = QValidator::Acceptable;
    const QString whole = point < 0 ? figure : figure.left(point);
    if (whole.contains(QLatin1Char(','))) {
        const QStringList groups = whole.split(QLatin1Char(','));
        const QString &first = groups.first();
        // "0,5" is a half written the other way, never five hundred.
        if (first.isEmpty() || first.size() > 3 || first.startsWith(QLatin1Char('0')))
            return {QValidator::Invalid, Fault::Comma};
        for (int i = 1; i < groups.size() - 1; ++i)
            if (groups.at(i).size() != 3)
                return {QValidator::Invalid, Fault::Comma};
        const int last = int(groups.last().size());
        if (last > 3 || (last < 3 && point >= 0))
            return {QValidator::Invalid, Fault::Comma};
        if (last < 3)
            state = QValidator::Intermediate;
    }
    if (decimals >= 0 && point >= 0 && figure.size() - point - 1 > decimals)
        return {QValidator::Invalid, Fault::NotAFigure};
    return {state, Fault::None};
}

// The figure with the commas that group its thousands taken out, and pos
// moved with the text it stood in.
QString withoutGrouping(const QString &figure, int *pos = nullptr)
{
    QString out;
    out.reserve(figure.size());
    int kept = 0;
    for (int i = 0; i < figure.size(); ++i) {
        if (figure.at(i) == QLatin1Char(',')) {
            if (pos && i < *pos)
                --kept;
            continue;
        }
        out += figure.at(i);
    }
    if (pos)
        *pos = std::clamp(*pos + kept, 0, int(out.size()));
    return out;
}

class FigureValidator : public QValidator {
public:
    FigureValidator(int decimals, QObject *parent) : QValidator(parent), m_decimals(decimals) {}

    int decimals() const { return m_decimals; }
    // Why the text last judged was refused (Fault::None when it was not).
    Fault lastFault() const { return m_fault; }

    // The figure's blanks around it (a figure pasted from a statement or a
    // mail, "  250 ") are dropped, so the figure goes in; a figure whose
    // groups of thousands are complete ("1,500", "12,345.67") goes in
    // without its grouping commas, the figure it stands for.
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
        const Reading r = readFigure(input, m_decimals);
        m_fault = r.fault;
        if (r.state == Acceptable && input.contains(QLatin1Char(',')))
            input = withoutGrouping(input, &pos);
        return r.state;
    }

private:
    int m_decimals;
    mutable Fault m_fault = Fault::None;
};

const FigureValidator *figureRule(const QLineEdit *box) { return dynamic_cast<const FigureValidator *>(box->validator()); }

// The message of a figure refused for its fault.
QString refusal(Fault fault, int decimals)
{
    switch (fault) {
    case Fault::Point:
        return QLatin1String(kWholeNumberOnly);
    case Fault::Comma:
        return QLatin1String(kCommaGroupsThousands);
    case Fault::Minus:
        return QLatin1String(kNoNegativeFigure);
    default:
        return figureRuleText(decimals);
    }
}

// Holds a figure box to its rule as the user types, pastes and leaves it.
// A key whose character the rule drops (a letter) is dropped without a
// word; a point in a figure of whole numbers, a minus and a comma that does
// not group thousands are refused with their message, as is any refused
// paste. The message comes once the key or the paste is over (not in the
// middle of the box's own handling of it), and until it has been seen the
// box takes no further key: "1.5" typed in one go leaves 1, never 15. The
// keys are checked before the window or the box sees them, whether they are
// sent to the box or to the combo box that holds it.
class FigureGuard : public QObject {
public:
    explicit FigureGuard(QLineEdit *box) : QObject(box), m_box(box)
    {
        checkBoxFirst(box, [this](QEvent *ev) { return check(ev); });
        connect(box, &QLineEdit::inputRejected, this, [this] {
            // A text the program sets leaves the box unmodified: only what
            // the user pasted (a typed key never gets this far) is answered.
            const FigureValidator *rule = figureRule(m_box);
            if (rule && rule->lastFault() != Fault::None && m_box->isModified())
                refuse(refusal(rule->lastFault(), rule->decimals()));
        });
        connect(box, &QLineEdit::textEdited, this, [this](const QString &text) {
            if (!std::exchange(m_inKey, false))
                pasted(text);
        });
        // Seen before textEdited of the same change: the text the change replaced.
        connect(box, &QLineEdit::textChanged, this, [this] {
            m_before = m_box->text();
            if (m_before != m_grouped)
                m_grouped.clear();
        });
        m_before = box->text();
    }

private:
    bool check(QEvent *ev)
    {
        m_inKey = false;
        if (ev->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(ev)->reason();
            // A message box or a drop-down list taking the focus for a while
            // leaves the figure as it is being typed.
            if (!m_pending && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                settle();
            return false;
        }
        if (m_pending)
            return true;
        const FigureValidator *rule = figureRule(m_box);
        if (ev->type() != QEvent::KeyPress || !rule || m_box->isReadOnly())
            return false;
        auto *ke = static_cast<QKeyEvent *>(ev);
        switch (ke->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            // The figure is done: Enter or Tab moves on with it settled, or
            // stays while the message of its comma is seen.
            return !settle();
        default:
            break;
        }
        const QString typed = ke->text();
        if (typed.isEmpty() || !typed.at(0).isPrint()
            || (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            // Backspace, Delete and the like edit the figure as typing does;
            // a paste by its key is read whole.
            m_inKey = !ke->matches(QKeySequence::Paste);
            return false;
        }
        const QString text = m_box->text();
        // A figure the program put in the box that the rule would not take
        // is the box's own business.
        const Reading now = readFigure(text.trimmed(), rule->decimals());
        if (now.state == QValidator::Invalid)
            return false;
        const int from = m_box->hasSelectedText() ? m_box->selectionStart() : m_box->cursorPosition();
        const int length = m_box->hasSelectedText() ? int(m_box->selectedText().size()) : 0;
        if (!m_grouped.isEmpty() && text == m_grouped && length == 0 && from == text.size()) {
            // Typed on at the end of a figure whose last group of thousands
            // was just completed ("1,500" reads 1500): a comma opens its next
            // group, shown with the commas before it; a digit would be a
            // fourth after the last comma.
            if (typed == QLatin1String(",")) {
                replaceText(grouped(text) + typed);
                return true;
            }
            if (isDigit(typed.at(0))) {
                refuse(refusal(Fault::Comma, rule->decimals()));
                return true;
            }
        }
        const QString after = QString(text).replace(from, length, typed);
        const Reading r = readFigure(after.trimmed(), rule->decimals());
        if (r.state != QValidator::Invalid) {
            m_inKey = true;
            if (r.state == QValidator::Acceptable && after.contains(QLatin1Char(','))
                && !after.contains(QLatin1Char('.')))
                m_grouped = withoutGrouping(after.trimmed());
            return false;
        }
        if (r.fault == Fault::NotAFigure)
            return true; // dropped as typed
        if (now.state == QValidator::Intermediate) {
            // A key after a short group that neither finishes it nor is
            // dropped (a point, a comma, a minus): the group is done with
            // short, and its comma is what is refused first.
            cutOpenGroup();
            refuse(refusal(Fault::Comma, rule->decimals()));
            return true;
        }
        refuse(refusal(r.fault, rule->decimals()));
        return true;
    }

    // A text pasted (or put in by an input method) that the rule took: it is
    // the whole of what comes, so a group of thousands it leaves short
    // ("1,5") is refused at once, the box keeping what it held, and a
    // complete one is done with ("1,500" is 1500).
    void pasted(const QString &text)
    {
        const FigureValidator *rule = figureRule(m_box);
        if (!rule)
            return;
        const Reading r = readFigure(text.trimmed(), rule->decimals());
        if (r.state == QValidator::Intermediate) {
            replaceText(m_before);
            refuse(refusal(Fault::Comma, rule->decimals()));
        } else if (r.state == QValidator::Acceptable && text.contains(QLatin1Char(','))) {
            replaceText(withoutGrouping(text));
        }
    }

    // The figure done with: the commas of its complete groups of thousands
    // taken out ("1,500" is 1500), or, when its last group was left short
    // ("1,5", "12,34"), the comma refused and the figure cut back to what
    // was typed before it. False when it was refused.
    bool settle()
    {
        const FigureValidator *rule = figureRule(m_box);
        if (!rule || m_box->isReadOnly())
            return true;
        const QString text = m_box->text();
        const Reading r = readFigure(text.trimmed(), rule->decimals());
        if (r.state == QValidator::Intermediate) {
            cutOpenGroup();
            refuse(refusal(Fault::Comma, rule->decimals()));
            return false;
        }
        if (r.state == QValidator::Acceptable && text.contains(QLatin1Char(',')))
            replaceText(withoutGrouping(text));
        return true;
    }

    // Cuts the short last group away with its comma; what stays is the
    // figure typed before it ("1,500,2" leaves 1500).
    void cutOpenGroup()
    {
        const QString text = m_box->text();
        replaceText(withoutGrouping(text.left(text.lastIndexOf(QLatin1Char(',')))));
    }

    // The digits of a whole figure in their groups of thousands.
    static QString grouped(const QString &digits)
    {
        QString out;
        for (int i = 0; i < digits.size(); ++i) {
            if (i > 0 && (digits.size() - i) % 3 == 0)
                out += QLatin1Char(',');
            out += digits.at(i);
        }
        return out;
    }

    // Puts a figure in the box in place of what the user typed, which it
    // stands for: the box stays modified by the user.
    void replaceText(const QString &text)
    {
        const bool modified = m_box->isModified();
        m_box->setText(text);
        m_box->setModified(modified);
    }

    void refuse(const QString &message)
    {
        if (m_pending)
            return;
        m_pending = true;
        QMetaObject::invokeMethod(
            this,
            [this, message] {
                msg(message, QString(), Icon::Exclamation);
                m_pending = false;
            },
            Qt::QueuedConnection);
    }

    QLineEdit *m_box;
    bool m_pending = false; // a figure refused, its message not yet shown
    bool m_inKey = false;   // a key typed is editing the box (not a paste)
    QString m_before;       // the text before the change being made
    QString m_grouped;      // the figure a typed group of thousands just completed
};
} // namespace

QValidator *figureValidator(QObject *parent, int decimals) { return new FigureValidator(decimals, parent); }

std::optional<int> figureDecimals(const QLineEdit *box)
{
    if (const FigureValidator *rule = figureRule(box))
        return rule->decimals();
    return std::nullopt;
}

QString figureRuleText(int decimals)
{
    if (decimals == 0)
        return QStringLiteral("Only a whole number is taken here: digits, with commas between groups of three");
    const QString rule = QStringLiteral("Only a figure is taken here: digits, with commas between groups of three and one decimal point");
    if (decimals < 0)
        return rule;
    return rule + QStringLiteral(" followed by at most %1 digits").arg(decimals);
}

void takeFiguresOnly(QLineEdit *box, int decimals)
{
    box->setValidator(figureValidator(box, decimals));
    explainRefusedPoints(box);
}

void explainRefusedPoints(QLineEdit *box)
{
    static const char *const kExplained = "pharmaPointsExplained";
    if (box->property(kExplained).toBool())
        return;
    box->setProperty(kExplained, true);
    new FigureGuard(box);
}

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
