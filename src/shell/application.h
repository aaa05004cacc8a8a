#pragma once
// The program's application object. Every handler catches its own database
// errors; this is the last line behind them: an error that still reaches the
// event loop is shown and the program carries on instead of ending.

#include <QApplication>

namespace shell {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace shell
