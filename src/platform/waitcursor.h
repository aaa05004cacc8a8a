#pragma once
// The hourglass while a command works: shown for the life of the object, or
// until release() (call it before a message box, so that the box has the
// ordinary pointer). Nested objects stack, as the application's override
// cursors do.

#include <QApplication>
#include <QCursor>

namespace ui {

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~WaitCursor() { release(); }
    void release()
    {
        if (m_active) {
            m_active = false;
            QApplication::restoreOverrideCursor();
        }
    }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

private:
    bool m_active = true;
};

} // namespace ui
