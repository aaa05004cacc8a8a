#include "platform/messages.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>

namespace ui {

namespace {
BoxMessages g_box;
Messages *g_current = nullptr;

// The window the last box was shown over.
QPointer<QWidget> g_lastOwner;

// The window a box is shown over: the active one. Right after a box has
// closed no window is active (Qt drops the activation with the box), and the
// window system gives it back to the window under the box only a moment
// later, on a busy machine after the next box is up. A box shown then (the
// second of two in a row) is shown over the window the box before it was
// shown over, while that window is still open: so it is that window, and
// not whichever the window system picks, that is active again once the last
// box has closed, and the cursor a handler has put back after the boxes is
// where the user finds it, however late the activation comes.
QWidget *boxOwner()
{
    if (QWidget *active = QApplication::activeWindow()) {
        // A box over a box is not a window the user works in.
        if (!qobject_cast<QMessageBox *>(active) && !qobject_cast<QInputDialog *>(active))
            g_lastOwner = active;
        return active;
    }
    if (g_lastOwner && g_lastOwner->isVisible())
        return g_lastOwner;
    return nullptr;
}
} // namespace

Messages &Messages::current() { return g_current ? *g_current : static_cast<Messages &>(g_box); }

void Messages::setCurrent(Messages *m) { g_current = m; }

QString applicationTitle() { return QStringLiteral("TARVELHA"); }

Answer msg(const QString &text, const QString &title, Icon icon, Buttons buttons)
{
    return Messages::current().show(text, title, icon, buttons);
}

Answer BoxMessages::show(const QString &text, const QString &title, Icon icon, Buttons buttons)
{
    QMessageBox::Icon qi = QMessageBox::NoIcon;
    switch (icon) {
    case Icon::Critical: qi = QMessageBox::Critical; break;
    case Icon::Exclamation: qi = QMessageBox::Warning; break;
    case Icon::Information: qi = QMessageBox::Information; break;
    case Icon::Question: qi = QMessageBox::Question; break;
    case Icon::None: break;
    }
    QMessageBox::StandardButtons sb = QMessageBox::Ok;
    switch (buttons) {
    case Buttons::Ok: sb = QMessageBox::Ok; break;
    case Buttons::YesNo: sb = QMessageBox::Yes | QMessageBox::No; break;
    case Buttons::OkCancel: sb = QMessageBox::Ok | QMessageBox::Cancel; break;
    case Buttons::YesNoCancel: sb = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    }
    QMessageBox box(qi, title.isEmpty() ? applicationTitle() : title, text, sb, boxOwner());
    // The text is shown as written: a name that holds <b> or <h2> (a
    // customer's, a medicine's, a table's in a backup) is not markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    switch (box.exec()) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Cancel: return Answer::Cancel;
    default: return buttons == Buttons::YesNo ? Answer::No : Answer::Ok;
    }
}

std::optional<QString> BoxMessages::input(const QString &prompt, const QString &title, const QString &defaultText)
{
    QInputDialog dialog(boxOwner());
    dialog.setWindowTitle(title.isEmpty() ? applicationTitle() : title);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextEchoMode(QLineEdit::Normal);
    dialog.setLabelText(prompt);
    dialog.setTextValue(defaultText);
    // The prompt is shown as written, as a message box's text is.
    const auto labels = dialog.findChildren<QLabel *>();
    for (QLabel *label : labels)
        label->setTextFormat(Qt::PlainText);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

ScriptedMessages::ScriptedMessages() { Messages::setCurrent(this); }

ScriptedMessages::~ScriptedMessages()
{
    if (g_current == this)
        Messages::setCurrent(nullptr);
}

QStringList ScriptedMessages::texts() const
{
    QStringList out;
    for (const Shown &s : shown)
        out << s.text;
    return out;
}

Answer ScriptedMessages::show(const QString &text, const QString &title, Icon icon, Buttons buttons)
{
    shown.append({text, title, icon, buttons});
    if (!m_answers.isEmpty())
        return m_answers.takeFirst();
    switch (buttons) {
    case Buttons::YesNo:
    case Buttons::YesNoCancel: return m_defaultYesNo;
    default: return Answer::Ok;
    }
}

std::optional<QString> ScriptedMessages::input(const QString &prompt, const QString &title, const QString &defaultText)
{
    shown.append({prompt, title, Icon::None, Buttons::OkCancel});
    if (!m_inputs.isEmpty())
        return m_inputs.takeFirst();
    return defaultText;
}

} // namespace ui
