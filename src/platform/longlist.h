#pragma once
// Lists of many texts: the report tree's pick list of every sale bill holds
// close to a million numbers. Made as a combo box's own items, each is an
// item object of its own (seconds to add, hundreds of megabytes); here the
// texts are kept as one run of their bytes, and the box's list makes an item
// only as it shows or compares it. A list of a table's rows (every sale's
// number) need not even be read whole: it reads a page as it opens and the
// next as it is scrolled. Every item stays reachable: the list scrolls over
// all of them, and typing a text's first letters in the box jumps to the
// first item that starts with them, as in any list.

#include "data/db.h"

#include <QAbstractListModel>
#include <QSqlDatabase>
#include <QVariantList>
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "data/db.h"

class QComboBox;

namespace ui {

// Texts kept as one run of their UTF-8 bytes, in the order added.
class TextList {
public:
    TextList() = default;
    // The texts laid end to end in bytes, each ending where ends says (in
    // the texts' order, none before the one before it).
    TextList(QByteArray bytes, QList<qsizetype> ends) : m_bytes(std::move(bytes)), m_ends(std::move(ends)) {}
    void append(QByteArrayView utf8);
    void append(const QString &text) { append(QByteArrayView(text.toUtf8())); }
    qsizetype size() const { return m_ends.size(); }
    qsizetype byteSize() const { return m_bytes.size(); }
    bool isEmpty() const { return m_ends.isEmpty(); }
    QByteArrayView utf8(qsizetype i) const;
    QString at(qsizetype i) const { return QString::fromUtf8(utf8(i)); }
    QStringList toStringList() const;

private:
    // Both grow in place where they can (a list of a million texts is not
    // copied at each doubling of its room).
    QByteArray m_bytes;
    QList<qsizetype> m_ends;
};

// The texts of a reading whose rows are a whole number and a text, in the
// numbers' order (db::readTextsInOrder), a null text as an empty one.
TextList textsInOrder(const QString &sql, bool descending, const QSqlDatabase &d = db::conn());

// The rows of one table of the books read as a list shows them: a unique
// whole-number key and a text, in the key's order, a page at a time through
// the key's index. The names are the program's own (never a user's text).
struct ReadAsShown {
    QString table;
    QString key;
    QString text;
    QString condition; // the rows taken; empty: every row
    bool descending = true;
    QString connection; // the connection's name (QSqlDatabase::database)
};

// Every sale's public number, the newest internal number first, read as a
// list shows them (close to a million at ten years): a sale without one
// gives an empty text. The invoice lists of the money receipt and of the
// sales return.
ReadAsShown everySaleNumberRows(const QSqlDatabase &d = db::conn());

// The model of a combo box's list: runs of texts, each held whole (a
// TextList) or read as shown (ReadAsShown: its first page at once, the
// next ones as the list is scrolled to the end of what is read, or as a
// search goes past it). Its items compare as a combo box's own do
// (findText, and the letters typed, which match the start of an item with
// letters of either case alike), a search reading a run only up to the
// item it finds; rows can be taken out (a combo box's clear()).
class TextListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TextListModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}
    ~TextListModel() override;
    void setTexts(TextList texts);
    // Puts the runs of another model's rows before this one's (the other is
    // left empty); the rows of this one keep their order after them.
    void putBefore(TextListModel &other);
    // Rows in a page read as shown.
    static constexpr int kPage = 256;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    QModelIndexList match(const QModelIndex &start, int role, const QVariant &value, int hits = 1,
                          Qt::MatchFlags flags = Qt::MatchFlags(Qt::MatchStartsWith | Qt::MatchWrap)) const override;

    // Fills the model with the rows of source (its first page read now).
    void setSource(const ReadAsShown &source);

private:
    struct Run {
        TextList texts;
        std::optional<ReadAsShown> source; // none: held whole
        std::optional<qint64> last;        // the key of the last row read
        bool done = true;
    };
    qsizetype firstRowOf(size_t run) const;
    // Reads the next page of the run (or, with upTo, every row up to and
    // including that key); false when it was read to its end.
    bool readMore(size_t run, std::optional<qint64> upTo = std::nullopt);
    // The key of the first row not read yet of the run whose text matches
    // the sought text's start (or, whole, the text itself) in either case.
    std::optional<qint64> firstUnreadLike(size_t run, const QString &sought, bool whole) const;
    std::vector<Run> m_runs;
    bool m_readAheadQueued = false;
};

// Makes the box's list drop below the box in rows of one height, so that
// opening it lays out and measures only the rows it shows (a list laid over
// the box, as some styles show it, is first made as wide as its widest
// item, measuring every item's text). Once per box; again does nothing.
void dropListBelow(QComboBox *box);

// Empties the box and gives it the texts as its list (its model becomes a
// TextListModel, made once); the first text is chosen, none when there are
// none. The box's own choice signals are not raised.
void fillLongList(QComboBox *box, TextList texts);

// Puts the texts before the box's list, as inserting them at its top does:
// the text chosen stays chosen (a text typed in the box stays), and an
// empty box chooses the first.
void insertIntoLongList(QComboBox *box, TextList texts);

// The same, the texts read as the list shows them.
void fillLongList(QComboBox *box, const ReadAsShown &source);
void insertIntoLongList(QComboBox *box, const ReadAsShown &source);

} // namespace ui
