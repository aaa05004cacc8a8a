#include "accounts/voucherkit.h"

#include <QPointer>
#include <QTimer>

#include "platform/messages.h"

namespace accounts::kit {

QLabel *label(QWidget *parent, const QString &text, int x, int y, int w)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(x, y, w, 24);
    return l;
}

QLineEdit *textBox(QWidget *parent, const QString &name, int x, int y, int w)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setGeometry(x, y, w, 24);
    return e;
}

QLineEdit *dateBox(QWidget *parent, const QString &name, int x, int y)
{
    QLineEdit *e = textBox(parent, name, x, y, 100);
    e->setInputMask(QStringLiteral("99/99/9999; "));
    return e;
}

QComboBox *comboBox(QWidget *parent, const QString &name, bool editable, int x, int y, int w)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(editable);
    if (editable)
        c->setInsertPolicy(QComboBox::NoInsert);
    c->setGeometry(x, y, w, 24);
    return c;
}

QPushButton *button(QWidget *parent, const QString &name, const QString &caption, int x, int y, int w)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setGeometry(x, y, w, 30);
    b->setAutoDefault(false);
    return b;
}

void dropListOnFocus(ui::Form *form, QComboBox *box)
{
    form->onGotFocus(box, [box] {
        QPointer<QComboBox> b(box);
        QTimer::singleShot(0, box, [b] {
            if (b && b->hasFocus() && b->count() > 0)
                b->showPopup();
        });
    });
}

void showRefusal(QWidget *window, const SaveResult &r)
{
    ui::msg(r.text, r.title, r.icon);
    if (auto *w = window->findChild<QWidget *>(r.focus); w && w->isEnabled())
        w->setFocus(Qt::OtherFocusReason);
}

} // namespace accounts::kit
