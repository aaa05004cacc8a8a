#pragma once
// The hostile texts every numeric and date box and grid cell of the document
// windows is given, and the check that follows each: the books still agree
// (no infinite, absurd or negative figure, no empty key, no stock below 0).

#include <QStringList>
#include <QtTest>

#include "reports/bookscheck.h"

namespace hostile {

inline const QStringList &texts()
{
    static const QStringList t = {
        QString(),
        QStringLiteral("   "),
        QStringLiteral("-"),
        QStringLiteral("."),
        QStringLiteral("-12"),
        QStringLiteral("123456789012345678901234567890"),
        QStringLiteral("1e309"),
        QStringLiteral("-1e309"),
        QStringLiteral("nan"),
        QStringLiteral("inf"),
        QString(1000, QLatin1Char('x')),
        QString(1000, QLatin1Char('9')),
        QStringLiteral("'"),
        QStringLiteral("\"7\""),
        QStringLiteral("5'; drop table purgrid; --"),
        QStringLiteral("50%"),
        QStringLiteral("%_%"),
        QString::fromUtf8("\u0967\u0968\u0969"), // Devanagari digits
        QString::fromUtf8("\u00dcn\u00efc\u00f8d\u00e9 \u0100\u0112"),
        QStringLiteral("12/13/2026"),
        QStringLiteral("31/02/2026"),
    };
    return t;
}

// A short name of a text for failure messages.
inline QString label(const QString &text)
{
    return text.size() > 20 ? text.left(12) + QStringLiteral("...(%1 chars)").arg(text.size()) : QLatin1Char('"') + text + QLatin1Char('"');
}

// Fails the test, naming the field and the text, when the books disagree.
#define HOSTILE_BOOKS_AGREE(field, text)                                                                           \
    do {                                                                                                           \
        const reports::BooksCheck hostileCheck = reports::checkBooks();                                            \
        QVERIFY2(hostileCheck.ok(), qPrintable(QString(field) + QStringLiteral(" given ") + hostile::label(text)    \
                                               + QStringLiteral(": ") + hostileCheck.disagreements.join("; "))); \
    } while (0)

} // namespace hostile
