#include "shell/navchecks.h"

#include "data/db.h"
#include "platform/messages.h"

namespace shell {

namespace {

// The question of a check (whether a row exists, asked for its first row
// alone) and the message shown when it finds none.
struct CheckTexts {
    QString query;
    QString message;
};

CheckTexts textsOf(Check c)
{
    switch (c) {
    case Check::Supplier:
        return {QStringLiteral("select 1 from supplier"), QStringLiteral("No Supplier Introduced. Please Verify")};
    case Check::Purchase:
        return {QStringLiteral("select 1 from purmain"), QStringLiteral("There is No Purchase Done. Please Verify")};
    case Check::Stock:
        return {QStringLiteral("select 1 from purgrid where (qty+\"free\"-issues-\"return\")>0"),
                QStringLiteral("No Stock in the Stores. Please Verify")};
    case Check::Customer:
        return {QStringLiteral("select 1 from customer"), QStringLiteral("No Customer Introduced. Please Verify")};
    case Check::Sales:
        return {QStringLiteral("select 1 from salemain"), QStringLiteral("There is No Sales Done. Please Verify")};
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
    QSqlQuery q = db::exec(db::distinctValuesSql(db::conn(), QStringLiteral("purmain"), QStringLiteral("supname"), true));
    while (q.next())
        out << q.value(0).toString();
    return out;
}

} // namespace shell
