// The compact rows of a report document.

#include "report/report.h"

#include "data/rowreader.h"

#include <climits>
#include <cstring>

namespace report {

namespace {

// The kinds of a cell.
enum Tag : quint8 {
    NullOf,  // a null of the type in the slot (0: the invalid QVariant)
    Int64,
    Int32,
    Double,
    Latin1,  // slot: offset << 24 | length in the Latin-1 pool
    Utf16,   // slot: the same in the UTF-16 pool
    Other,   // slot: index into the values of other kinds
};

constexpr int kLengthBits = 24;
constexpr quint64 kMaxLength = (quint64(1) << kLengthBits) - 1;
constexpr quint64 kMaxOffset = (quint64(1) << (64 - kLengthBits)) - 1;

quint64 textSlot(qsizetype offset, qsizetype length) { return quint64(offset) << kLengthBits | quint64(length); }
qsizetype textOffset(quint64 slot) { return qsizetype(slot >> kLengthBits); }
qsizetype textLength(quint64 slot) { return qsizetype(slot & kMaxLength); }

quint64 doubleSlot(double d)
{
    quint64 s;
    std::memcpy(&s, &d, sizeof s);
    return s;
}

double slotDouble(quint64 s)
{
    double d;
    std::memcpy(&d, &s, sizeof d);
    return d;
}

} // namespace

Rows::Rows(const QList<QVariantList> &rows)
{
    for (const QVariantList &r : rows)
        append(r);
}

void Rows::clear()
{
    m_columns = 0;
    m_emptyRows = 0;
    m_fill = 0;
    m_tags.clear();
    m_slots.clear();
    m_latin1.clear();
    m_utf16.clear();
    m_other.clear();
}

void Rows::beginRow(int columns)
{
    if (m_columns == 0 && m_tags.isEmpty())
        m_columns = columns;
    if (m_columns == 0) {
        ++m_emptyRows;
        return;
    }
    // Room for the row's cells, which appendCell() fills in.
    m_fill = m_tags.size();
    m_tags.resize(m_fill + m_columns);
    m_slots.resize(m_fill + m_columns);
}

void Rows::append(const QVariantList &row)
{
    beginRow(int(row.size()));
    // Every row has the columns of the first.
    for (int c = 0; c < m_columns; ++c)
        appendCell(c < row.size() ? row.at(c) : QVariant());
}

void Rows::appendCell(const QVariant &v)
{
    // The null flag and the type as the value holds them (QVariant::isNull()
    // says the same for every kind a database gives).
    const QVariant::Private &d = v.data_ptr();
    const int type = d.typeId();
    quint8 tag = Other;
    quint64 slot = 0;
    if (d.is_null || type == QMetaType::UnknownType) {
        tag = NullOf;
        slot = quint64(type);
    } else if (type == QMetaType::QString) {
        const QString &s = *static_cast<const QString *>(v.constData());
        const qsizetype n = s.size();
        const char16_t *u = reinterpret_cast<const char16_t *>(s.constData());
        if (quint64(n) <= kMaxLength && quint64(m_latin1.size()) <= kMaxOffset) {
            // Latin-1 when every character fits, copied as it is checked.
            const qsizetype at = m_latin1.size();
            m_latin1.resize(at + n);
            char *p = m_latin1.data() + at;
            qsizetype i = 0;
            for (; i < n && u[i] < 0x100; ++i)
                p[i] = char(u[i]);
            if (i == n) {
                tag = Latin1;
                slot = keptLatin1(at, n);
            } else {
                m_latin1.resize(at);
                if (quint64(m_utf16.size()) <= kMaxOffset) {
                    const qsizetype wide = m_utf16.size();
                    m_utf16.resize(wide + n);
                    std::memcpy(m_utf16.data() + wide, u, size_t(n) * sizeof(char16_t));
                    tag = Utf16;
                    slot = textSlot(wide, n);
                }
            }
        }
    } else if (type == QMetaType::LongLong) {
        tag = Int64;
        slot = quint64(*static_cast<const qlonglong *>(v.constData()));
    } else if (type == QMetaType::ULongLong && *static_cast<const qulonglong *>(v.constData()) <= quint64(LLONG_MAX)) {
        // A server's bigint that is not negative (Qt's driver reads it
        // unsigned): the whole number the file gives, not a value apart.
        tag = Int64;
        slot = *static_cast<const qulonglong *>(v.constData());
    } else if (type == QMetaType::Int) {
        tag = Int32;
        slot = quint64(qint64(*static_cast<const int *>(v.constData())));
    } else if (type == QMetaType::Double) {
        tag = Double;
        slot = doubleSlot(*static_cast<const double *>(v.constData()));
    }
    if (tag == Other) {
        slot = quint64(m_other.size());
        m_other.append(v);
    }
    putCell(tag, slot);
}

// Fills the row's next cell.
void Rows::putCell(quint8 tag, quint64 slot)
{
    m_tags[m_fill] = tag;
    m_slots[m_fill] = slot;
    ++m_fill;
}

// The slot of the cell above in the same column when it holds this Latin-1
// text (n characters).
std::optional<quint64> Rows::sameTextAbove(const char *text, qsizetype n) const
{
    const qsizetype above = m_fill - m_columns;
    if (above < 0 || m_tags.at(above) != Latin1)
        return std::nullopt;
    const quint64 prev = m_slots.at(above);
    if (textLength(prev) != n || std::memcmp(m_latin1.constData() + textOffset(prev), text, size_t(n)) != 0)
        return std::nullopt;
    return prev;
}

// The slot of the Latin-1 text just copied to the end of the pool (n
// characters from at): the cell above in the same column, when it holds the
// same text, lends its place in the pool instead.
quint64 Rows::keptLatin1(qsizetype at, qsizetype n)
{
    if (const std::optional<quint64> prev = sameTextAbove(m_latin1.constData() + at, n)) {
        m_latin1.resize(at);
        return *prev;
    }
    return textSlot(at, n);
}

void Rows::appendRow(const db::RowReader &r)
{
    beginRow(r.columns());
    // Every row has the columns of the first.
    const int given = r.columns();
    for (int c = 0; c < m_columns; ++c) {
        if (c >= given) {
            appendCell(QVariant());
            continue;
        }
        quint8 tag = Other;
        quint64 slot = 0;
        switch (r.kind(c)) {
        case db::RowReader::Null:
            tag = NullOf;
            slot = QMetaType::QString;
            break;
        case db::RowReader::Integer:
            tag = Int64;
            slot = quint64(r.integer(c));
            break;
        case db::RowReader::Real:
            tag = Double;
            slot = doubleSlot(r.real(c));
            break;
        case db::RowReader::Text: {
            // An ASCII text is kept as it comes; any other goes as its QString.
            const QByteArrayView bytes = r.utf8(c);
            const qsizetype n = bytes.size();
            const char *u = bytes.data();
            qsizetype i = 0;
            while (i < n && uchar(u[i]) < 0x80)
                ++i;
            if (i != n || quint64(n) > kMaxLength)
                break;
            // The cell above in the same column, when it holds the same text,
            // lends its place in the pool.
            if (const std::optional<quint64> prev = sameTextAbove(u, n)) {
                tag = Latin1;
                slot = *prev;
                break;
            }
            if (quint64(m_latin1.size()) > kMaxOffset)
                break;
            tag = Latin1;
            slot = textSlot(m_latin1.size(), n);
            m_latin1.append(u, n);
            break;
        }
        case db::RowReader::Other:
            break;
        }
        if (tag == Other)
            appendCell(r.value(c));
        else
            putCell(tag, slot);
    }
}

void Rows::append(const Rows &other)
{
    if (other.isEmpty())
        return;
    if (isEmpty()) {
        *this = other;
        return;
    }
    if (other.m_columns != m_columns) {
        for (const QVariantList &r : other)
            append(r);
        return;
    }
    if (m_columns == 0) {
        m_emptyRows += other.m_emptyRows;
        return;
    }
    const qsizetype latin1 = m_latin1.size();
    const qsizetype utf16 = m_utf16.size();
    const qsizetype others = m_other.size();
    const qsizetype first = m_tags.size();
    // Past the largest offset a slot can name, the rows go value by value.
    if (quint64(latin1 + other.m_latin1.size()) > kMaxOffset || quint64(utf16 + other.m_utf16.size()) > kMaxOffset) {
        for (const QVariantList &r : other)
            append(r);
        return;
    }
    m_tags.append(other.m_tags);
    m_slots.append(other.m_slots);
    m_latin1.append(other.m_latin1);
    m_utf16.append(other.m_utf16);
    m_other.append(other.m_other);
    quint64 *cells = m_slots.data();
    const quint8 *tags = m_tags.constData();
    for (qsizetype i = first; i < m_tags.size(); ++i) {
        switch (tags[i]) {
        case Latin1: cells[i] += quint64(latin1) << kLengthBits; break;
        case Utf16: cells[i] += quint64(utf16) << kLengthBits; break;
        case Other: cells[i] += quint64(others); break;
        default: break;
        }
    }
    m_fill = m_tags.size();
}

QVariant Rows::cell(qsizetype index) const
{
    const quint64 slot = m_slots.at(index);
    switch (m_tags.at(index)) {
    case NullOf: return QVariant(QMetaType(int(slot)));
    case Int64: return QVariant(qlonglong(slot));
    case Int32: return QVariant(int(qint64(slot)));
    case Double: return QVariant(slotDouble(slot));
    case Latin1: {
        const qsizetype n = textLength(slot);
        return QVariant(n == 0 ? QString(QLatin1String("")) : QString::fromLatin1(m_latin1.constData() + textOffset(slot), n));
    }
    case Utf16:
        return QVariant(QString(reinterpret_cast<const QChar *>(m_utf16.constData() + textOffset(slot)), textLength(slot)));
    default: return m_other.at(qsizetype(slot));
    }
}

QVariant Rows::value(qsizetype row, int column) const
{
    if (row < 0 || row >= size() || column < 0 || column >= m_columns)
        return {};
    return cell(row * m_columns + column);
}

QVariantList Rows::at(qsizetype row) const
{
    QVariantList out;
    if (row < 0 || row >= size())
        return out;
    out.reserve(m_columns);
    for (int c = 0; c < m_columns; ++c)
        out << cell(row * m_columns + c);
    return out;
}

QList<QVariantList> Rows::mid(qsizetype pos, qsizetype length) const
{
    const qsizetype n = size();
    const qsizetype from = qBound(qsizetype(0), pos, n);
    const qsizetype to = length < 0 ? n : qMin(n, from + length);
    QList<QVariantList> out;
    out.reserve(to - from);
    for (qsizetype r = from; r < to; ++r)
        out << at(r);
    return out;
}

bool Rows::sameCell(qsizetype row, qsizetype otherRow, int column) const
{
    return sameCells(*this, row * m_columns + column, *this, otherRow * m_columns + column);
}

bool Rows::sameCells(const Rows &a, qsizetype i, const Rows &b, qsizetype j)
{
    const quint8 tag = a.m_tags.at(i);
    if (tag == b.m_tags.at(j)) {
        const quint64 x = a.m_slots.at(i), y = b.m_slots.at(j);
        switch (tag) {
        case NullOf:
            if (x == y && (x == QMetaType::UnknownType || x == QMetaType::QString))
                return true; // the nulls the databases give
            break;
        case Int64:
        case Int32: return x == y;
        case Double: return slotDouble(x) == slotDouble(y);
        case Latin1:
            return (&a == &b && x == y)
                   || (textLength(x) == textLength(y)
                       && std::memcmp(a.m_latin1.constData() + textOffset(x), b.m_latin1.constData() + textOffset(y),
                                      size_t(textLength(x))) == 0);
        case Utf16:
            return textLength(x) == textLength(y)
                   && std::memcmp(a.m_utf16.constData() + textOffset(x), b.m_utf16.constData() + textOffset(y),
                                  size_t(textLength(x)) * sizeof(char16_t)) == 0;
        default: break;
        }
    }
    return a.cell(i) == b.cell(j);
}

double Rows::number(qsizetype row, int column, bool *isNumber) const
{
    const qsizetype i = row * m_columns + column;
    const quint64 slot = m_slots.at(i);
    *isNumber = true;
    switch (m_tags.at(i)) {
    case NullOf: return 0;
    case Int64: return double(qint64(slot));
    case Int32: return double(qint64(slot));
    case Double: return slotDouble(slot);
    default: break;
    }
    *isNumber = false;
    return 0;
}

QLatin1String Rows::latin1(qsizetype row, int column) const
{
    const qsizetype i = row * m_columns + column;
    if (m_tags.at(i) != Latin1)
        return QLatin1String();
    const quint64 slot = m_slots.at(i);
    return QLatin1String(m_latin1.constData() + textOffset(slot), textLength(slot));
}

bool Rows::operator==(const Rows &other) const
{
    if (size() != other.size())
        return false;
    if (m_columns != other.m_columns) {
        for (qsizetype r = 0; r < size(); ++r)
            if (at(r) != other.at(r))
                return false;
        return true;
    }
    for (qsizetype i = 0; i < m_tags.size(); ++i)
        if (!sameCells(*this, i, other, i))
            return false;
    return true;
}

} // namespace report
