#pragma once
// Every message box and input box of the system goes through Messages, so
// that tests can record what was shown and answer from a script.

#include <QList>
#include <QString>
#include <optional>

namespace ui {

enum class Icon { None, Critical, Exclamation, Information, Question };
enum class Buttons { Ok, YesNo, OkCancel, YesNoCancel };
enum class Answer { Ok, Yes, No, Cancel };

class Messages {
public:
    virtual ~Messages() = default;
    // Shows a modal message; an empty title shows the application's title.
    virtual Answer show(const QString &text, const QString &title = QString(), Icon icon = Icon::None,
                        Buttons buttons = Buttons::Ok) = 0;
    // Asks for a line of text; nullopt when cancelled.
    virtual std::optional<QString> input(const QString &prompt, const QString &title = QString(),
                                         const QString &defaultText = QString()) = 0;

    // The messages in use (the real one unless a test installed another).
    static Messages &current();
    // Installs m (not owned); nullptr restores the real message boxes.
    static void setCurrent(Messages *m);
};

// The application's title, shown on messages without a title of their own.
QString applicationTitle();

// Shorthand for Messages::current().show(...).
Answer msg(const QString &text, const QString &title = QString(), Icon icon = Icon::None,
           Buttons buttons = Buttons::Ok);

// Message boxes on screen.
class BoxMessages : public Messages {
public:
    Answer show(const QString &text, const QString &title, Icon icon, Buttons buttons) override;
    std::optional<QString> input(const QString &prompt, const QString &title, const QString &defaultText) override;
};

// Records every message and answers from a script (tests).
class ScriptedMessages : public Messages {
public:
    struct Shown {
        QString text;
        QString title;
        Icon icon;
        Buttons buttons;
    };
    ScriptedMessages();  // installs itself as current
    ~ScriptedMessages() override; // restores the real messages

    // Queues the answers for the next questions; when the queue is empty, a
    // Yes/No question is answered Yes and anything else Ok.
    void answer(std::initializer_list<Answer> answers) { for (Answer a : answers) m_answers.append(a); }
    void answerInput(const std::optional<QString> &text) { m_inputs.append(text); }
    // The default answer to a Yes/No question once the queue is empty.
    void setDefaultYesNo(Answer a) { m_defaultYesNo = a; }

    QList<Shown> shown;
    QStringList texts() const;
    QString lastText() const { return shown.isEmpty() ? QString() : shown.last().text; }
    void clear() { shown.clear(); }

    Answer show(const QString &text, const QString &title, Icon icon, Buttons buttons) override;
    std::optional<QString> input(const QString &prompt, const QString &title, const QString &defaultText) override;

private:
    QList<Answer> m_answers;
    QList<std::optional<QString>> m_inputs;
    Answer m_defaultYesNo = Answer::Yes;
};

} // namespace ui
