#include "platform/longlist.h"

#include "data/rowreader.h"

#include <QComboBox>
#include <QListView>
#include <QProxyStyle>
#include <QSignalBlocker>

#include <algorithm>

namespace ui {

void TextList::append(QByteArrayView utf8)
{
    m_bytes.append(utf8);
    m_ends.push_back(m_bytes.size());
}

QByteArrayView TextList::utf8(qsizetype i) const
{
    const qsizetype begin = i == 0 ? 0 : m_ends[size_t(i - 1)];
    return QByteArrayView(m_bytes.constData() + begin, m_ends[size_t(i)] - begin);
}

TextList textsInOrder(const QString &sql, bool descending, const QSqlDatabase &d)
{
    TextList texts;
    db::readTextsInOrder(sql, {}, descending, [&texts](QByteArrayView text, bool) { texts.append(text); }, d);
    return texts;
}

QStringList TextList::toStringList() const
{
    QStringList out;
    out.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        out << at(i);
    return out;
}

void TextListModel::setTexts(TextList texts)
{
    beginResetModel();
    m_texts = std::move(texts);
    endResetModel();
}

int TextListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_texts.size()); }

QVariant TextListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_texts.size() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    return m_texts.at(index.row());
}

bool TextListModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || row < 0 || count < 0 || row + count > m_texts.size())
        return false;
    if (count == 0)
        return true;
    TextList kept;
    for (qsizetype i = 0; i < m_texts.size(); ++i)
        if (i < row || i >= row + count)
            kept.append(m_texts.utf8(i));
    beginRemoveRows(parent, row, row + count - 1);
    m_texts = std::move(kept);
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
    QModelIndexList out;
    const qsizetype n = m_texts.size();
    const qsizetype from = std::clamp<qsizetype>(start.row(), 0, n);
    const qsizetype end = (flags & Qt::MatchWrap) ? from + n : n;
    for (qsizetype i = from; i < end && (hits < 0 || out.size() < hits); ++i) {
        const qsizetype row = i % std::max<qsizetype>(n, 1);
        if (itemMatches(m_texts.utf8(row), sought, soughtUtf8, soughtAscii, whole, cs))
            out << index(int(row));
    }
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

void fillLongList(QComboBox *box, TextList texts)
{
    const QSignalBlocker block(box);
    auto *model = qobject_cast<TextListModel *>(box->model());
    if (!model) {
        model = new TextListModel(box);
        box->setModel(model);
        dropListBelow(box);
    }
    const bool any = !texts.isEmpty();
    model->setTexts(std::move(texts));
    box->setCurrentIndex(any ? 0 : -1);
}

void insertIntoLongList(QComboBox *box, TextList texts)
{
    const int before = box->count();
    const int chosen = box->currentIndex();
    const QString typed = box->currentText();
    const qsizetype added = texts.size();
    if (const auto *model = qobject_cast<TextListModel *>(box->model()))
        for (qsizetype i = 0; i < model->texts().size(); ++i)
            texts.append(model->texts().utf8(i));
    else
        for (int i = 0; i < before; ++i)
            texts.append(box->itemText(i));
    fillLongList(box, std::move(texts));
    if (before == 0)
        return;
    const QSignalBlocker block(box);
    box->setCurrentIndex(chosen < 0 ? -1 : chosen + int(added));
    if (chosen < 0 && box->isEditable())
        box->setEditText(typed);
}

} // namespace ui
