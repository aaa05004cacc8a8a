#pragma once
// What the purchase bill window suites share: the database a bill window
// needs, opening a window by name, and typing into its cell editor.

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QtTest>

#include "fixture/fixture.h"
#include "platform/flexgrid.h"
#include "platform/forms.h"
#include "platform/session.h"
#include "purchase/purchbill.h"

namespace billtest {

// Two suppliers, three medicines, a user with every right (logged in) and
// the bill's report file beside the program.
inline void stockBillDatabase(fixture::TempDatabase &db)
{
    db.addSupplier("XYZ DRUGS");
    db.addSupplier("ABC PHARMA");
    db.addProduct("P1", "PARACETAMOL");
    db.addProduct("P2", "PARAXIN");
    db.addProduct("A1", "AMOXYCILLIN");
    db.addUserAllRights("clerk", "secret");
    session::userName() = "clerk";
    QFile::copy(QStringLiteral(PHARMA_SOURCE_DIR "/rpt/Purchasebill.rpt"), db.folder() + "/Purchasebill.rpt");
}

// Opens the bill window of that name, shown and active.
inline purchase::purchbill *openBillWindow(const QString &name)
{
    auto *w = ui::forms().formAs<purchase::purchbill>(name);
    w->show();
    fixture::makeActive(w);
    return w;
}

// Writes text into the cell editor and presses Enter there.
inline void enterText(purchase::purchbill *w, const QString &text)
{
    w->GTxt()->setText(text);
    ui::typeKey(w->GTxt(), Qt::Key_Return);
}

// Writes a complete line straight into row r of the window's grid.
inline void putLine(purchase::purchbill *w, int r, const purchase::BillLine &l)
{
    w->msfl()->setTextMatrix(r, 0, QString::number(r));
    for (int c = 1; c < purchase::ColCount; ++c)
        w->msfl()->setTextMatrix(r, c, l.text(c));
}

// Closes every window a test left open.
inline void unloadWindows()
{
    fixture::unloadAllWindows();
}

} // namespace billtest
