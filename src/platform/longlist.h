#pragma once
// Lists of many texts: the report tree's pick list of every sale bill holds
// close to a million numbers. Made as a combo box's own items, each is an
// item object of its own (seconds to add, hundreds of megabytes); here the
// texts are kept as one run of their bytes, and the box's list makes an item
// only as it shows or compares it. Every item stays reachable: the list
// scrolls over all of them, and typing a text's first letters in the box
// jumps to the first item that starts with them, as in any list.

#include "data/db.h"

#include <QAbstractListModel>
#include <QSqlDatabase>
#include <QVariantList>
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <vector>

#include "data/db.h"

class QComboBox;

namespace ui {

// Texts kept as one run of their UTF-8 bytes, in the order added.
class TextList {
public:
    void append(QByteArrayView utf8);
    void append(const QString &text) { append(QByteArrayView(text.toUtf8())); }
    qsizetype size() const { return qsizetype(m_ends.size()); }
    bool isEmpty() const { return m_ends.empty(); }
    QByteArrayView utf8(qsizetype i) const;
    QString at(qsizetype i) const { return QString::fromUtf8(utf8(i)); }
    QStringList toStringList() const;

private:
    QByteArray m_bytes;
    std::vector<qsizetype> m_ends;
};

// The texts of a reading whose rows are a whole number and a text, in the
// numbers' order (db::readTextsInOrder), a null text as an empty one.
TextList textsInOrder(const QString &sql, bool descending, const QSqlDatabase &d = db::conn());

// The model of a combo box's list of a TextList. Its items compare as a
// combo box's own do (findText, and the letters typed, which match the
// start of an item with letters of either case alike); rows can be taken
// out (a combo box's clear()).
class TextListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TextListModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}
    void setTexts(TextList texts);
    const TextList &texts() const { return m_texts; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    QModelIndexList match(const QModelIndex &start, int role, const QVariant &value, int hits = 1,
                          Qt::MatchFlags flags = Qt::MatchFlags(Qt::MatchStartsWith | Qt::MatchWrap)) const override;

private:
    TextList m_texts;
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

} // namespace ui
