#pragma once
// Small pieces the report selection windows share: placement on the screen,
// date pickers and typed-date checks, and running a request on a report
// control.

#include <QDate>
#include <QString>
#include <optional>
#include <utility>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace report {
class ReportControl;
}

namespace reports {

struct Request;

// A date picker (a date box with a calendar), set to today.
QDateEdit *makeDatePicker(const QString &name, QWidget *parent);

// The windows' controls, named as the windows' designs name them.
QGroupBox *makeGroup(const QString &name, const QString &caption, QWidget *parent);
QComboBox *makeList(const QString &name, QWidget *parent, int minimumChars = 22);
QPushButton *makeButton(const QString &name, const QString &caption, QWidget *parent);

// The two typed dates of a range (dd/mm/yyyy). When one is empty or no date,
// the message is shown, that box is emptied and gets the focus, and nullopt
// is returned.
std::optional<std::pair<QDate, QDate>> typedRange(QLineEdit *from, QLineEdit *to, const QString &message);

// Sets the request on the control, the window state maximised unless told
// otherwise, and runs it into the preview window; a failure is shown under
// "ERROR" and the window stays as it was. Returns whether it ran.
bool runRequest(report::ReportControl &control, const Request &r, bool maximised = true);

} // namespace reports
