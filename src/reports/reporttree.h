#pragma once
// The twenty-two reports of the report tree without their window: each takes
// the inputs of its node and adds its rows to this connection's scratch table
// "temp", which the report file of the same name then lays out.
//
// The reports read the pharmacy's own documents: purchase lines are found by
// their medicine code, the movements of a line by the pointer the sale and
// return lines carry, invoices by their public number; a sale is a cash sale
// or another by its sale type.

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "data/db.h"
#include "platform/longlist.h"

namespace reports {

// A node of the tree: its key (the report file's name) and caption.
struct TreeNode {
    const char *key;
    const char *caption;
};
// The report nodes, in the tree's order.
const QList<TreeNode> &treeNodes();
// The caption of a report key, or an empty text.
QString treeCaption(const QString &key);

// What Save hands to a report.
struct TreeInputs {
    QString key;          // the node's key, compared exactly
    QString caption;      // the node's caption (the report's title)
    QString pick;         // the chosen item of the pick list
    QString days;         // the "No. of Days" box as typed
    QString fromText;     // the two date boxes as shown (dd/mm/yyyy)
    QString toText;
    QDate from;           // the period (reports with date boxes)
    QDate to;
    QString personType;   // "C", "P" or "D" (the shared query mode)
    QDate today;
};

// Adds the rows of the report in.key to "temp" (which the caller emptied).
// A key of no report adds nothing. The day registers leave in.from on the day
// after the period, as the window's own period moves with them. Database
// errors go to the caller (db::DbError).
void fillTreeReport(TreeInputs &in, const QSqlDatabase &d = db::conn());
// The same rows in parts, for a report shown while it is filled: adds the
// rows of its first pages and gives what adds the rest (a part each call,
// true while any part remains; see report::ReportControl::setRowsToCome), or
// nothing when every row is in already. The parts agree as one filling only
// when every one of them runs in the transaction that ran the first.
std::function<bool()> beginTreeReport(TreeInputs &in, const QSqlDatabase &d = db::conn());

// The items of a node's pick list, in the list's order (none for a node
// without one). Empty values are left out.
ui::TextList treePickList(const QString &key, const QString &personType, const QSqlDatabase &d = db::conn());

// The person types: "C" customer, "P" patient (in- or out-patient), "D" a
// customer marked as a doctor.
// The caption of a person type: "Customer Name :" (withColon) or
// "Customer Name"; empty for a type other than "C", "P" and "D".
QString personCaption(const QString &type, bool withColon);

// Days from the first day of today's month to the first day of the month of
// an expiry "mm/yyyy"; nullopt when the text names no month.
std::optional<int> daysToExpiry(const QString &expiry, const QDate &today);

// The whole count of days that "No. of Days" (as typed) stands for: its
// numeric value rounded down (empty: 0), within a million days either way.
// The report's title gives this count.
qint64 expiryDayCount(const QString &daysText);

// The last day of expiry months that "No. of Days" (as typed) reaches from
// today: batches whose expiry month begins on or before it are listed.
QDate expiryHorizon(const QString &daysText, const QDate &today);

} // namespace reports
