#pragma once
// Drives what outlives the main window: log-out (close every work window and
// the main window, close the connection, ask for a new log-in) and the end
// of the program. The main window asks; the controller acts after the
// asking handler has returned, so the main window is never deleted from
// inside one of its own handlers.

#include <QObject>
#include <functional>

namespace shell {

class Controller : public QObject {
    Q_OBJECT
public:
    static Controller &instance();

    // Log-out after the current event has been handled.
    void requestLogout();
    // The log-out sequence itself: every work window (owned or free) and the
    // main window close (the about box stays open), MainConnection closes,
    // and the log-in window is shown modally; returns when it closes.
    void logout();
    bool loggingOut() const { return m_loggingOut; }
    // The first steps of log-out: every work window and the main window
    // close, then MainConnection.
    void closeSession();

    // Ends the program at once; no closing code of any window runs.
    void endProgram(int code = 0);
    bool ending() const { return m_ending; }
    // Replaces what ending the program does (tests record it instead).
    void setEndHandler(std::function<void(int)> handler) { m_end = std::move(handler); }
    // Clears the ending flag (tests).
    void resetEnding() { m_ending = false; }

    // After a successful log-in: loads the main window afresh, writes its user
    // line and shows it.
    void showMainWindow(const QString &userName);

private:
    Controller() = default;
    std::function<void(int)> m_end;
    bool m_loggingOut = false;
    bool m_logoutQueued = false;
    bool m_ending = false;
};

} // namespace shell
