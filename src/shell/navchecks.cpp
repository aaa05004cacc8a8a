#include "shell/navchecks.h"

#include "data/db.h"
#include "platform/messages.h"

namespace shell {

namespace {

// The query of a check and the message shown when it finds no row.
struct CheckTexts {
    QString query;
    QString message;
};

CheckTexts textsOf(Check c)
{
    switch (c) {
    case Check::Supplier:
        return {QStringLiteral("select supname from supplier"), QStringLiteral("No Supplier Introduced. Please Verify")};
    case Check::Purchase:
        return {QStringLiteral("select distinct(supname) from purmain order by supname"),
                QStringLiteral("There is No Purchase Done. Please Verify")};
    case Check::Stock:
        return {QStringLiteral("select (qty+\"free\"-issues-\"return\") from purgrid "
                               "where (qty+\"free\"-issues-\"return\")>0"),
                QStringLiteral("No Stock in the Stores. Please Verify")};
    case Check::Customer:
        return {QStringLiteral("select cusname from customer"), QStringLiteral("No Customer Introduced. Please Verify")};
    case Check::Sales:
        return {QStringLiteral("select distinct(cusname) from salemain order by cusname"),
                QStringLiteral("There is No Sales Done. Please Verify")};
    case Check::None:
        break;
    }
    return {};
}

} // namespace

QString checkMessage(Check c) { return textsOf(c).message; }

bool checkPasses(Check c)
{
    if (c == Check::None)
        return true;
    return db::exists(textsOf(c).query);
}

bool runCheck(Check c)
{
    bool ok = false;
    try {
        ok = checkPasses(c);
    } catch (const db::DbError &e) {
        // A check that cannot run opens nothing: the user is told why.
        ui::msg(e.description(), QStringLiteral("KELTO-TARVELHA"), ui::Icon::Critical);
        return false;
    }
    if (!ok)
        ui::msg(checkMessage(c), QStringLiteral("KELTO-TARVELHA"), ui::Icon::Critical);
    return ok;
}

QStringList purchaseSuppliers()
{
    QStringList out;
    QSqlQuery q = db::exec(textsOf(Check::Purchase).query);
    while (q.next())
        out << q.value(0).toString();
    return out;
}

} // namespace shell
