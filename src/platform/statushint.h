#pragma once
// The one-line hint in the first panel of the main window's status bar,
// written by many windows.

#include <QObject>
#include <QString>

namespace ui {

class StatusHint : public QObject {
    Q_OBJECT
public:
    static StatusHint &instance();
    QString text() const { return m_text; }
    void set(const QString &t);
    void clear() { set(QString()); }

Q_SIGNALS:
    void changed(const QString &text);

private:
    StatusHint() = default;
    QString m_text;
};

inline void setStatusHint(const QString &t) { StatusHint::instance().set(t); }

} // namespace ui
