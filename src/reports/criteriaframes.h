#pragma once
// The criteria frames of the report windows Dailyreport, Frmcustreport and
// Frmreport: a red-captioned frame holding an optional name box, one or two
// date pickers and a SHOW button, laid out in twips; and the steps the
// windows share around a report run.

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QPushButton;
class QWidget;

namespace report {
class ReportControl;
}

namespace reports {

struct CriteriaFrame {
    QGroupBox *frame = nullptr;
    QComboBox *combo = nullptr;        // the name box, when the frame has one
    QList<QDateEdit *> pickers;        // from left to right
    QPushButton *button = nullptr;     // "SHOW"
};

struct FrameLayout {
    QString name;                      // object name of the frame
    QString caption;
    QString nameLabel;                 // empty: no name box
    QString comboName;
    QList<QPair<QString, QString>> pickers; // (label, object name), from left to right
    QString buttonName;
};

// Builds a frame over the whole client area (width x height in twips) of parent.
CriteriaFrame buildFrame(QWidget *parent, const FrameLayout &layout, int widthTwips, int heightTwips);

// Sets the window's client size in twips and its texts' font.
void setClientArea(QWidget *window, int widthTwips, int heightTwips);

// Places the window centred on the screen, 550 twips above the centre.
void placeAboveCentre(QWidget *window);

// The date a picker shows.
QDate pickerDate(const QDateEdit *picker);

// Fills a name box from a list of names (already read): the list replaced,
// the first name selected. An empty list shows the message (critical, OK,
// "KELTO-ASSIST") and leaves the box as it was; returns false then.
bool fillNameBoxes(const QList<QComboBox *> &boxes, const QStringList &names, const QString &noneMessage);

// The text a report takes from a name box: the list entry the box shows
// (chosen, or typed over the list, blanks around it aside) as it is stored,
// so that a name stored with a trailing blank still selects its rows; a name
// the list does not hold, trimmed. The rows and the title always name the
// same party.
QString chosenName(const QComboBox *box);

// Starts a request on the window's report control: what an earlier report
// set is cleared, the report file of the application folder is set.
void startRequest(report::ReportControl &control, const QString &fileName);

// Ends a request: window maximised, connection refresh, the run. A failed
// refresh or run shows its description under "ERROR".
void runFilterOnly(report::ReportControl &control);

// The connection refresh before a run; false (the description shown under
// "ERROR") when the database cannot be opened.
bool refreshConnection();

// A computed report: the connection refresh, then inside one ScratchRun the
// fill and the report over the rows it wrote (title: a formula entry, or
// none when empty), then the commit; a failed run shows its error after it.
// When fill returns false the run is committed and no report is run.
void runComputed(report::ReportControl &control, const QString &fileName, const QString &title,
                 const std::function<bool()> &fill);

// Runs a command's body; a database error shows under "ERROR" and the window
// stays as it is.
void guardedCommand(const std::function<void()> &body);

} // namespace reports
