#pragma once
// The three statements of the query window: the stock of every purchase
// line, and the balances of the suppliers and of the customers, as the rows
// of texts the grid shows.

#include <QList>
#include <QString>
#include <QStringList>

namespace reports {

enum class QueryKind { None, Stock, Supplier, Customer };

// The statement a QueryMode text chooses ("Stock", "Supplier", "Customer").
QueryKind queryKindOf(const QString &mode);

struct QueryLayout {
    int windowWidth = 0;   // twips; 0 keeps the designed size
    int frameWidth = 0;
    int gridWidth = 0;
    QStringList headings;
    QList<int> widths;     // twips
    int headingExtra = 0;  // twips added to the heading row
    QString title;         // followed by today's date
    QString emptyMessage;
};

QueryLayout queryLayout(QueryKind kind);

struct QueryRow {
    QStringList cells;
    bool negative = false; // the closing balance shown is below zero (customers)
};

// The statement's query (no parameters), in the grid's order.
QString queryStatementSql(QueryKind kind);

// Reads the statement's rows in the grid's order. Throws db::DbError.
QList<QueryRow> readQueryStatement(QueryKind kind);

} // namespace reports
