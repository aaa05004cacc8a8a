// The program: registers every window, opens the database and starts at the log-in.

#include "data/filelayer.h"
#include "data/scratchfolder.h"
#include "masters/databasecopy.h"
#include "reports/register_reports.h"
#include "shell/application.h"
#include "shell/startup.h"

int main(int argc, char *argv[])
{
    // Every connection to the database runs on the program's file layer.
    db::filelayer::install();
    // The application object shows a database error that reaches the event loop.
    shell::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("pharmacy"));
    QApplication::setApplicationVersion(QStringLiteral(PHARMA_VERSION));

    reports::registerEveryWindow();

    // A restore that was killed while it worked left its copy beside the
    // database; a program killed while it checked a file, its scratch folder.
    masters::DatabaseCopy::removeLeftovers();
    db::removeScratchLeftovers();
    return shell::runApplication(app);
}
