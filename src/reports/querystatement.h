#pragma once
// The three statements of the query window: the stock of every purchase
// line, and the balances of the suppliers and of the customers, read as the
// database gives them and shown as the texts of the grid's cells.

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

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

// A statement's rows as read: each value kept as the engine handed it over,
// the text a cell shows made when it is asked for. The stock statement's
// hundred thousand lines are not made into 700,000 texts up front: the grid
// asks for the texts of the cells it shows.
class QueryStatement {
public:
    QueryKind kind() const { return m_kind; }
    int size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    // The text the grid shows in column col of row (empty past its columns).
    QString text(int row, int col) const;
    QStringList rowTexts(int row) const;
    // The closing balance shown is below zero (customers).
    bool negative(int row) const { return line(row).negative; }

private:
    friend QueryStatement readQueryStatement(QueryKind kind);

    // A text of a line: where its UTF-8 bytes lie in m_bytes (size -1: null).
    struct TextAt {
        quint32 at = 0;
        qint32 size = -1;
    };
    struct Line {
        int name = 0;       // in m_names
        TextAt text;        // stock: batch and expiry as shown; customers: the type
        TextAt bill;        // stock: the bill's number as a text, when not a whole number
        qint64 billNo = 0;  // the bill's number, when billWhole
        bool billWhole = false;
        bool negative = false;
        double figures[5] = {}; // the amounts or quantities, in their columns' order
    };
    QString textOf(TextAt t) const;
    // The lines are kept in blocks of a fixed size: a statement grows
    // without moving (and copying) the lines it holds.
    static constexpr int kBlock = 1024;
    const Line &line(int row) const { return m_blocks[size_t(row / kBlock)][row % kBlock]; }
    Line &append();

    QueryKind m_kind = QueryKind::None;
    QList<QString> m_names; // the first column's texts, one for each run of lines that repeat it
    QByteArray m_bytes;
    std::vector<std::unique_ptr<Line[]>> m_blocks;
    int m_size = 0;
};

// The statement's query (no parameters), in the grid's order.
QString queryStatementSql(QueryKind kind);

// Reads the statement's rows in the grid's order. Throws db::DbError.
QueryStatement readQueryStatement(QueryKind kind);

} // namespace reports
