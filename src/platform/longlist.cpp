#include "platform/longlist.h"

#include "data/rowreader.h"

#include <QComboBox>
#include <QListView>
#include <QProxyStyle>
#include <QSignalBlocker>
#include <QSqlQuery>

#include <algorithm>

namespace ui {

void TextList::append(QByteArrayView utf8)
{
    m_bytes.append(utf8);
    m_ends.push_back(m_bytes.size());
}

QByteArrayView TextList::utf8(qsizetype i) const
{
    const qsizetype begin = i == 0 ? 0 : m_ends[i - 1];
    return QByteArrayView(m_bytes.constData() + begin, m_ends[i] - begin);
}

TextList textsInOrder(const QString &sql, bool descending, const QSqlDatabase &d)
{
    TextList texts;
    db::readTextsInOrder(sql, {}, descending, [&texts](QByteArrayView text, bool) { texts.append(text); }, d);
    return texts;
}

ReadAsShown everySaleNumberRows(const QSqlDatabase &d)
{
    return {QStringLiteral("salemain"), QStringLiteral("invno"), QStringLiteral("seriesno"), QString(), true,
            d.connectionName()};
}

QStringList TextList::toStringList() const
{
    QStringList out;
    out.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        out << at(i);
    return out;
}

TextListModel::~TextListModel() = default;

namespace {

// One page of a run read as shown: the rows after the last read (all from
// the first, without one), up to and including upTo where given (then
// every such row), else at most a page.
struct Page {
    TextList texts;
    std::optional<qint64> last;
    bool end = false;
};

QSqlDatabase databaseOf(const ReadAsShown &s) { return QSqlDatabase::database(s.connection, false); }

// The condition of the rows of s after the key after (none: from the first).
QString rowsAfter(const ReadAsShown &s, const std::optional<qint64> &after, QVariantList &binds)
{
    QStringList where;
    if (!s.condition.isEmpty())
        where << QStringLiteral("(%1)").arg(s.condition);
    if (after) {
        where << s.key + (s.descending ? QStringLiteral(" < ?") : QStringLiteral(" > ?"));
        binds << *after;
    }
    return where.join(QStringLiteral(" and "));
}

// The key's order, its empty values placed where its index holds them (a
// key has none): a server reads the index in that order, where the place
// a file gives them would have it sort the whole table.
QString ordered(const ReadAsShown &s)
{
    return QStringLiteral(" order by %1 %2").arg(s.key, s.descending ? QStringLiteral("desc nulls first")
                                                                     : QStringLiteral("asc nulls last"));
}

Page readPage(const ReadAsShown &s, const std::optional<qint64> &after, const std::optional<qint64> &upTo, int page)
{
    QVariantList binds;
    QString where = rowsAfter(s, after, binds);
    if (upTo) {
        where += (where.isEmpty() ? QString() : QStringLiteral(" and ")) + s.key
                 + (s.descending ? QStringLiteral(" >= ?") : QStringLiteral(" <= ?"));
        binds << *upTo;
    }
    QString sql = QStringLiteral("select %1, %2 from %3").arg(s.key, s.text, s.table);
    if (!where.isEmpty())
        sql += QStringLiteral(" where ") + where;
    sql += ordered(s);
    if (!upTo) {
        sql += QStringLiteral(" limit ?");
        binds << page;
    }
    QSqlQuery q = db::exec(sql, binds, databaseOf(s));
    Page out;
    qsizetype rows = 0;
    while (q.next()) {
        out.last = q.value(0).toLongLong();
        out.texts.append(q.value(1).toString());
        ++rows;
    }
    out.end = !upTo && rows < page;
    return out;
}

} // namespace

void TextListModel::setTexts(TextList texts)
{
    beginResetModel();
    m_runs.clear();
    m_runs.push_back(Run{std::move(texts), std::nullopt, std::nullopt, true});
    endResetModel();
}

void TextListModel::setSource(const ReadAsShown &source)
{
    Page first = readPage(source, std::nullopt, std::nullopt, kPage);
    beginResetModel();
    m_runs.clear();
    m_runs.push_back(Run{std::move(first.texts), source, first.last, first.end});
    endResetModel();
}

void TextListModel::putBefore(TextListModel &other)
{
    const int added = other.rowCount();
    if (added > 0)
        beginInsertRows(QModelIndex(), 0, added - 1);
    m_runs.insert(m_runs.begin(), std::make_move_iterator(other.m_runs.begin()),
                  std::make_move_iterator(other.m_runs.end()));
    if (added > 0)
        endInsertRows();
    other.beginResetModel();
    other.m_runs.clear();
    other.endResetModel();
}

qsizetype TextListModel::firstRowOf(size_t run) const
{
    qsizetype row = 0;
    for (size_t i = 0; i < run && i < m_runs.size(); ++i)
        row += m_runs[i].texts.size();
    return row;
}

bool TextListModel::readMore(size_t run, std::optional<qint64> upTo)
{
    if (run >= m_runs.size() || m_runs[run].done)
        return false;
    Run &r = m_runs[run];
    Page page;
    try {
        page = readPage(*r.source, r.last, upTo, kPage);
    } catch (const db::DbError &e) {
        // The rest cannot be read (the connection lost, the books moved):
        // the list keeps what it shows.
        qWarning("a long list stops reading: %s", qPrintable(e.description()));
        r.done = true;
        return false;
    }
    const qsizetype added = page.texts.size();
    if (added > 0) {
        const qsizetype at = firstRowOf(run) + r.texts.size();
        beginInsertRows(QModelIndex(), int(at), int(at + added - 1));
        for (qsizetype i = 0; i < added; ++i)
            r.texts.append(page.texts.utf8(i));
        r.last = page.last;
        endInsertRows();
    }
    if (page.end || (!upTo && added == 0))
        r.done = true;
    return added > 0;
}

std::optional<qint64> TextListModel::firstUnreadLike(size_t run, const QString &sought, bool whole) const
{
    const Run &r = m_runs[run];
    if (r.done)
        return std::nullopt;
    const ReadAsShown &s = *r.source;
    QVariantList binds;
    QString where = rowsAfter(s, r.last, binds);
    // Letters of either case alike (a text column of the books is
    // case-blind); the caller checks the row as it is shown. A whole text is
    // looked up through the text's index; a text's start is sought along the
    // key's, from the row after the last read, as the list runs.
    where += where.isEmpty() ? QString() : QStringLiteral(" and ");
    if (whole) {
        where += s.text + QStringLiteral(" = ?");
        binds << sought;
    } else {
        where += QStringLiteral("lower(%1) like ? escape '\\'").arg(s.text);
        binds << db::escapeLike(sought.toLower()) + QStringLiteral("%");
    }
    QSqlQuery q = db::exec(QStringLiteral("select %1 from %2 where %3%4 limit 1").arg(s.key, s.table, where, ordered(s)),
                           binds, databaseOf(s));
    if (!q.next())
        return std::nullopt;
    return q.value(0).toLongLong();
}

int TextListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(firstRowOf(m_runs.size())); }

QVariant TextListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    qsizetype row = index.row();
    for (size_t run = 0; run < m_runs.size(); ++run) {
        const Run &r = m_runs[run];
        if (row >= r.texts.size()) {
            row -= r.texts.size();
            continue;
        }
        // Shown near the end of what a run read: its next page is read as
        // soon as the list is drawn.
        if (!r.done && r.texts.size() - row <= kPage / 4 && !m_readAheadQueued) {
            auto *self = const_cast<TextListModel *>(this);
            self->m_readAheadQueued = true;
            QMetaObject::invokeMethod(
                self,
                [self, run] {
                    self->m_readAheadQueued = false;
                    self->readMore(run);
                },
                Qt::QueuedConnection);
        }
        return r.texts.at(row);
    }
    return QVariant();
}

bool TextListModel::canFetchMore(const QModelIndex &parent) const
{
    if (parent.isValid())
        return false;
    return std::any_of(m_runs.begin(), m_runs.end(), [](const Run &r) { return !r.done; });
}

void TextListModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid())
        return;
    for (size_t run = 0; run < m_runs.size(); ++run)
        if (!m_runs[run].done) {
            readMore(run);
            return;
        }
}

bool TextListModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || row < 0 || count < 0 || row + count > rowCount())
        return false;
    if (count == 0)
        return true;
    beginRemoveRows(parent, row, row + count - 1);
    if (row == 0 && count == rowCount()) {
        // Emptied (a combo box's clear()): the rows not read yet go too.
        m_runs.clear();
    } else {
        qsizetype first = 0;
        for (Run &r : m_runs) {
            TextList kept;
            for (qsizetype i = 0; i < r.texts.size(); ++i)
                if (first + i < row || first + i >= row + count)
                    kept.append(r.texts.utf8(i));
            first += r.texts.size();
            r.texts = std::move(kept);
        }
    }
    endRemoveRows();
    return true;
}

namespace {

bool isAscii(QByteArrayView bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Whether the item starts with the sought text (or is it, whole), as
// QString compares them; ASCII texts are compared byte by byte, without
// making the item a QString.
bool itemMatches(QByteArrayView item, const QString &sought, QByteArrayView soughtUtf8, bool soughtAscii, bool whole,
                 Qt::CaseSensitivity cs)
{
    if (soughtAscii && isAscii(item)) {
        if (item.size() < soughtUtf8.size() || (whole && item.size() != soughtUtf8.size()))
            return false;
        for (qsizetype i = 0; i < soughtUtf8.size(); ++i)
            if (cs == Qt::CaseSensitive ? item[i] != soughtUtf8[i] : asciiLower(item[i]) != asciiLower(soughtUtf8[i]))
                return false;
        return true;
    }
    const QString text = QString::fromUtf8(item);
    return whole ? text.compare(sought, cs) == 0 : text.startsWith(sought, cs);
}

} // namespace

QModelIndexList TextListModel::match(const QModelIndex &start, int role, const QVariant &value, int hits,
                                     Qt::MatchFlags flags) const
{
    const int kind = int(flags & 0x0F);
    const bool whole = kind == Qt::MatchExactly || kind == Qt::MatchFixedString;
    if ((role != Qt::DisplayRole && role != Qt::EditRole) || (!whole && kind != Qt::MatchStartsWith)
        || (flags & Qt::MatchRecursive) || value.userType() != QMetaType::QString || start.parent().isValid())
        return QAbstractListModel::match(start, role, value, hits, flags);
    // An exact match compares the values themselves, which minds case.
    const Qt::CaseSensitivity cs =
        kind == Qt::MatchExactly || (flags & Qt::MatchCaseSensitive) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const QString sought = value.toString();
    const QByteArray soughtUtf8 = sought.toUtf8();
    const bool soughtAscii = isAscii(soughtUtf8);
    auto *self = const_cast<TextListModel *>(this);

    // The rows are searched in their order from start's, and with MatchWrap
    // on from the first; a run's rows not read yet lie after those it read,
    // and are read only up to a row found among them. Found rows are kept
    // as run and place: reading a run moves the rows after it.
    std::vector<std::pair<size_t, qsizetype>> found;
    const auto enough = [&] { return hits >= 0 && qsizetype(found.size()) >= hits; };
    const auto matches = [&](size_t run, qsizetype i) {
        return itemMatches(m_runs[run].texts.utf8(i), sought, soughtUtf8, soughtAscii, whole, cs);
    };
    const auto searchRead = [&](size_t run, qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to && !enough(); ++i)
            if (matches(run, i))
                found.emplace_back(run, i);
    };
    const auto searchUnread = [&](size_t run) {
        while (!enough() && !m_runs[run].done) {
            const qsizetype read = m_runs[run].texts.size();
            if (!soughtAscii) {
                // Letters beyond ASCII fold differently in the engines: the
                // run is read and searched here.
                self->readMore(run);
                searchRead(run, read, m_runs[run].texts.size());
                continue;
            }
            std::optional<qint64> key;
            try {
                key = firstUnreadLike(run, sought, whole);
            } catch (const db::DbError &e) {
                qWarning("a long list stops reading: %s", qPrintable(e.description()));
                self->m_runs[run].done = true;
                return;
            }
            if (!key) {
                return;
            }
            self->readMore(run, key);
            searchRead(run, read, m_runs[run].texts.size());
        }
    };

    const qsizetype n = rowCount();
    qsizetype from = std::clamp<qsizetype>(start.row(), 0, n);
    size_t firstRun = 0;
    while (firstRun < m_runs.size() && from >= m_runs[firstRun].texts.size()
           && (m_runs[firstRun].done || from > m_runs[firstRun].texts.size())) {
        from -= m_runs[firstRun].texts.size();
        ++firstRun;
    }
    for (size_t run = firstRun; run < m_runs.size() && !enough(); ++run) {
        searchRead(run, run == firstRun ? from : 0, m_runs[run].texts.size());
        searchUnread(run);
    }
    if (flags & Qt::MatchWrap)
        for (size_t run = 0; run <= firstRun && run < m_runs.size() && !enough(); ++run) {
            searchRead(run, 0, run == firstRun ? std::min(from, m_runs[run].texts.size()) : m_runs[run].texts.size());
            if (run < firstRun)
                searchUnread(run);
        }
    QModelIndexList out;
    for (const auto &[run, i] : found)
        out << index(int(firstRowOf(run) + i));
    return out;
}

namespace {

// A style whose combo boxes drop their list below the box: a list laid over
// the box, as some styles show it, is first made as wide as its widest item,
// which measures every item's text.
class DropDownStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

void dropListBelow(QComboBox *box)
{
    if (dynamic_cast<DropDownStyle *>(box->style()))
        return;
    if (auto *view = qobject_cast<QListView *>(box->view()))
        view->setUniformItemSizes(true);
    auto *style = new DropDownStyle(box->style()->name());
    style->setParent(box);
    box->setStyle(style);
}

namespace {

TextListModel *longListModel(QComboBox *box)
{
    auto *model = qobject_cast<TextListModel *>(box->model());
    if (!model) {
        model = new TextListModel(box);
        box->setModel(model);
        dropListBelow(box);
    }
    return model;
}

// Puts the rows of runs before the box's list, as inserting them at its top
// does (see insertIntoLongList).
void putBeforeList(QComboBox *box, TextListModel &runs)
{
    const int before = box->count();
    const int chosen = box->currentIndex();
    const QString typed = box->currentText();
    const int added = runs.rowCount();
    if (!qobject_cast<TextListModel *>(box->model())) {
        // The box's own items become a run held whole after the new rows.
        TextList own;
        for (int i = 0; i < before; ++i)
            own.append(box->itemText(i));
        const QSignalBlocker block(box);
        longListModel(box)->setTexts(std::move(own));
    }
    const QSignalBlocker block(box);
    longListModel(box)->putBefore(runs);
    if (before == 0) {
        box->setCurrentIndex(box->count() > 0 ? 0 : -1);
        return;
    }
    box->setCurrentIndex(chosen < 0 ? -1 : chosen + added);
    if (chosen < 0 && box->isEditable())
        box->setEditText(typed);
}

} // namespace

void fillLongList(QComboBox *box, TextList texts)
{
    const QSignalBlocker block(box);
    const bool any = !texts.isEmpty();
    longListModel(box)->setTexts(std::move(texts));
    box->setCurrentIndex(any ? 0 : -1);
}

void fillLongList(QComboBox *box, const ReadAsShown &source)
{
    TextListModel read;
    read.setSource(source);
    const QSignalBlocker block(box);
    longListModel(box)->setTexts({});
    longListModel(box)->putBefore(read);
    box->setCurrentIndex(box->count() > 0 ? 0 : -1);
}

void insertIntoLongList(QComboBox *box, TextList texts)
{
    TextListModel held;
    held.setTexts(std::move(texts));
    putBeforeList(box, held);
}

void insertIntoLongList(QComboBox *box, const ReadAsShown &source)
{
    TextListModel read;
    read.setSource(source);
    putBeforeList(box, read);
}

} // namespace ui
