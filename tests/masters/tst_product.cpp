// The medicine master: add, find, change and delete through the window, its
// refusals, and the purchase bill's side door.

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTimer>
#include <QtTest>

#include "data/db.h"
#include "masters/masterdata.h"
#include "masters/product.h"
#include "fixture/realbox.h"
#include "masters_testutil.h"
#include "platform/session.h"

using masters::product;

// Drives the medicine window as a user would: text is put in a box, the focus moves on, and the
// handlers that run on leaving convert, look up or refuse before a button is clicked. Each test
// starts from a fresh mtest::Env, whose db holds the tables and whose msgs records the messages
// shown and supplies the answers. Results are checked both in the window and in the product table.
// The last tests call openMedicineMasterModal, which depends on the logged-in user's rights and on
// whether the window is already open.
class TstProduct : public QObject {
    Q_OBJECT

private:
    // Replaced for each test, so neither rows nor recorded messages carry over.
    std::unique_ptr<mtest::Env> env;
    // Not owned here: cleanup() closes the windows through mtest::closeAll() and then clears this
    // pointer. It stays null in tests that don't call openWindow().
    product *w = nullptr;

    // Tests wrap this in QVERIFY, so a null result ends the test before w is used.
    product *openWindow()
    {
        w = mtest::open<product>(QStringLiteral("product"));
        return w;
    }
    // Types a code and leaves the code box for the name box.
    void enterCode(const QString &code)
    {
        // The box must have the focus before the text is set, since the code is settled by leaving
        // it: moving to the name box below sets off the upper-casing and the lookup.
        mtest::focus(w->combo(0));
        w->combo(0)->setEditText(code);
        mtest::focus(w->combo(1));
    }
    // Gives the eight columns in the order of the select, which the expected lists in the tests
    // must follow. A code without a row gives an empty list, so the comparison fails plainly.
    QVariantList productRow(const QString &code)
    {
        QSqlQuery q = db::exec(QStringLiteral("select medcode, medname, mftr, genname, uom, rlvl, reqty, store "
                                              "from product where medcode = ?"),
                               {code});
        QVariantList out;
        if (q.next())
            for (int i = 0; i < 8; ++i)
                out << q.value(i);
        return out;
    }

private Q_SLOTS:
    void init() { env = std::make_unique<mtest::Env>(); }
    void cleanup()
    {
        // The windows go first, while the database and the message recorder they work with still
        // exist; env is reset last.
        mtest::closeAll();
        w = nullptr;
        session::userName().clear();
        env.reset();
    }

    void addsFirstMedicineInUpperCase()
    {
        QVERIFY(openWindow());
        QCOMPARE(w->combo(0)->count(), 0);
        QVERIFY(!w->saveEnabled());
        // Leaving the code box turns pcm500 into PCM500. The code is not stored, so SAVE comes on,
        // DELETE stays off and the storage list cstor is offered.
        enterCode(QStringLiteral("pcm500"));
        QCOMPARE(w->combo(0)->currentText(), QStringLiteral("PCM500"));
        QVERIFY(w->saveEnabled());
        QVERIFY(!w->deleteEnabled());
        QVERIFY(w->cstor()->isVisible());
        w->combo(1)->setEditText(QStringLiteral("paracetamol 500"));
        mtest::focus(w->combo(2));
        QCOMPARE(w->combo(1)->currentText(), QStringLiteral("PARACETAMOL 500"));
        w->combo(2)->setEditText(QStringLiteral("cipla"));
        mtest::focus(w->combo(3));
        w->combo(3)->setEditText(QStringLiteral("paracetamol"));
        mtest::focus(w->combo(4));
        w->combo(4)->setEditText(QStringLiteral("Strip"));
        mtest::focus(w->text(0));
        // The amount is formatted on leaving the box: "7" becomes "7.00", and the "x" typed in the
        // next one becomes "0.00" without a message.
        w->text(0)->setText(QStringLiteral("7"));
        mtest::focus(w->text(1));
        QCOMPARE(w->text(0)->text(), QStringLiteral("7.00"));
        w->text(1)->setText(QStringLiteral("x"));
        mtest::focus(w->cstor());
        QCOMPARE(w->text(1)->text(), QStringLiteral("0.00"));
        // Index 2 of the storage list is Shelf2, as the stored row below shows.
        w->cstor()->setCurrentIndex(2);
        w->cmdClick(masters::MasterRecordForm::Save);

        QVERIFY2(env->msgs->shown.isEmpty(), qPrintable(env->msgs->texts().join('|')));
        // Name, maker and generic name are stored in upper case, but the unit keeps its case:
        // "Strip" stays "Strip".
        QCOMPARE(productRow(QStringLiteral("PCM500")),
                 (QVariantList{"PCM500", "PARACETAMOL 500", "CIPLA", "PARACETAMOL", "Strip", 7.0, 0.0, "Shelf2"}));
        // Back in the code box: the list holds the new code, SAVE and DELETE off.
        QCOMPARE(w->combo(0)->currentText(), QStringLiteral("PCM500"));
        QVERIFY(!w->saveEnabled());
        QVERIFY(!w->deleteEnabled());
    }

    void findsAndChangesKeepingTheCode()
    {
        // The 5 and the 10 are the rlvl and reqty of the row, as the comparison at the end of the
        // test shows.
        env->db->addProduct(QStringLiteral("ASP75"), QStringLiteral("ASPIRIN"), 5, 10);
        env->db->exec(QStringLiteral("update product set store = 'Shelf1', uom = 'Tab' where medcode = 'ASP75'"));
        QVERIFY(openWindow());
        enterCode(QStringLiteral("asp75"));
        QVERIFY(w->saveEnabled());
        QVERIFY(w->deleteEnabled());
        QCOMPARE(w->combo(1)->currentText(), QStringLiteral("ASPIRIN"));
        QCOMPARE(w->combo(4)->currentText(), QStringLiteral("Tab"));
        // A loaded amount is shown as "5"; the two decimals come only when the box is left.
        QCOMPARE(w->text(0)->text(), QStringLiteral("5"));
        // A stored medicine shows its place in storeBox, and cstor, the list for new ones, is
        // hidden.
        QVERIFY(w->storeBox()->isVisible());
        QVERIFY(!w->cstor()->isVisible());
        QCOMPARE(w->storeBox()->text(), QStringLiteral("Shelf1"));

        w->combo(1)->setEditText(QStringLiteral("aspirin 75"));
        mtest::focus(w->combo(2));
        w->cmdClick(masters::MasterRecordForm::Save);
        QVERIFY(env->msgs->shown.isEmpty());
        // Still one row: SAVE changed ASP75 and did not add a second medicine.
        QCOMPARE(env->db->count(QStringLiteral("product")), 1);
        QCOMPARE(productRow(QStringLiteral("ASP75")),
                 (QVariantList{"ASP75", "ASPIRIN 75", QString(), QString(), "Tab", 5.0, 10.0, "Shelf1"}));
    }

    void nameOfAnotherCodeRefusedOnLeaving()
    {
        env->db->addProduct(QStringLiteral("ASP75"), QStringLiteral("ASPIRIN"));
        env->db->addProduct(QStringLiteral("B1"), QStringLiteral("BETADINE"));
        QVERIFY(openWindow());
        enterCode(QStringLiteral("NEW1"));
        // Typed in lower case, yet it must clash with the stored ASPIRIN, since the name is
        // upper-cased on leaving.
        w->combo(1)->setEditText(QStringLiteral("aspirin"));
        mtest::focus(w->combo(2));
        QCOMPARE(env->msgs->texts(),
                 QStringList{"Medicine Name Already introduced with the code ASP75. Please Verify"});
        QCOMPARE(env->msgs->shown[0].title, QStringLiteral("KELTO-TARVELHA"));
        // The refusal sends the cursor to the code box and not back to the name. NEW1 is given up,
        // so SAVE goes off as well.
        QCOMPARE(QApplication::focusWidget(), w->combo(0));
        QCOMPARE(w->combo(0)->currentText(), QStringLiteral("ASP75")); // the first code again
        QVERIFY(!w->saveEnabled());
    }

    void saveRepeatsTheNameCheck()
    {
        // A capital typed with Shift right before leaving skips the leave check; SAVE still refuses.
        env->db->addProduct(QStringLiteral("ASP75"), QStringLiteral("ASPIRIN"));
        QVERIFY(openWindow());
        enterCode(QStringLiteral("NEW1"));
        w->combo(1)->setEditText(QStringLiteral("ASPIRI"));
        // Only the last letter goes in as a key press. No focus change follows, so the message can
        // only come from SAVE's own check.
        mtest::typeInto(w->combo(1), QStringLiteral("N"));
        QCOMPARE(w->combo(1)->currentText(), QStringLiteral("ASPIRIN"));
        w->cmdClick(masters::MasterRecordForm::Save);
        QCOMPARE(env->msgs->texts(),
                 QStringList{"Medicine Name Already introduced with the code ASP75. Please Verify"});
        QCOMPARE(env->db->count(QStringLiteral("product")), 1);
        QVERIFY(!env->db->count(QStringLiteral("product"), QStringLiteral("medcode = 'NEW1'")));
    }

    void newCodeAddedElsewhereIsNotOverwritten()
    {
        QVERIFY(openWindow());
        enterCode(QStringLiteral("X1"));
        // The window remembers that X1 was not stored when the code box was left. SAVE relies on
        // this to add the medicine and not to change a row of that code.
        QVERIFY(w->holdsNewMedicine());
        w->combo(1)->setEditText(QStringLiteral("MINE"));
        mtest::focus(w->combo(2));
        // Another workstation adds the same code meanwhile.
        env->db->addProduct(QStringLiteral("X1"), QStringLiteral("THEIRS"));
        w->cmdClick(masters::MasterRecordForm::Save);
        QCOMPARE(env->msgs->texts(), QStringList{"Medicine Code Already introduced. Please Verify"});
        QCOMPARE(env->db->scalar(QStringLiteral("select medname from product where medcode = 'X1'")).toString(),
                 QStringLiteral("THEIRS"));
        // The stored medicine is shown for change.
        QCOMPARE(w->combo(1)->currentText(), QStringLiteral("THEIRS"));
        QVERIFY(w->deleteEnabled());
        // After the refusal the window has turned from adding to changing, so a further SAVE would
        // work on the stored X1.
        QVERIFY(!w->holdsNewMedicine());
    }

    void emptyCodeRefused()
    {
        QVERIFY(openWindow());
        mtest::focus(w->combo(0));
        // Blanks alone count as an empty code.
        w->combo(0)->setEditText(QStringLiteral("  "));
        mtest::focus(w->combo(1));
        QCOMPARE(env->msgs->texts(), QStringList{"Medicine Code can not be Empty"});
        QCOMPARE(QApplication::focusWidget(), w->combo(0));
    }

    // With the real box: once it is answered, the cursor is back in the code
    // box (the window system gives the activation back after the box closes).
    void emptyCodeRefusedWithTheRealBox()
    {
        QVERIFY(openWindow());
        mtest::focus(w->combo(0));
        w->combo(0)->setEditText(QStringLiteral("  "));
        fixture::RealMessageBoxes boxes;
        // The answer is arranged before the key is sent, because the box holds up the key's
        // handling until somebody answers it.
        fixture::answerNextBox(QMessageBox::Ok);
        QTest::keyClick(w->combo(0), Qt::Key_Tab);
        QVERIFY(fixture::boxesAnswered());
        QCOMPARE(boxes.texts, QStringList{"Medicine Code can not be Empty"});
        QVERIFY(fixture::waitForFocus(w->combo(0)));
        // The focus is checked again a little later, so that a late change of activation that
        // moves the cursor away is noticed too.
        QTest::qWait(50);
        QCOMPARE(QApplication::focusWidget(), w->combo(0));
    }

    void deleteRefusedWhilePurchaseLinesExist()
    {
        env->db->addProduct(QStringLiteral("ASP75"), QStringLiteral("ASPIRIN"));
        env->db->exec(QStringLiteral("insert into purgrid (billno, medcode, medname, batch) values (1, 'ASP75', "
                                     "'ASPIRIN', 'b1')"));
        QVERIFY(openWindow());
        enterCode(QStringLiteral("ASP75"));
        w->cmdClick(masters::MasterRecordForm::Delete);
        // The refusal is the only message: with purchase lines present, the question whether to
        // delete is not asked.
        QCOMPARE(env->msgs->texts(),
                 QStringList{"Purchase Details Exists for the Meidicine Selected. Can not delete"});
        QCOMPARE(env->db->count(QStringLiteral("product")), 1);
    }

    void deleteAskedAndAnswered()
    {
        env->db->addProduct(QStringLiteral("ASP75"), QStringLiteral("ASPIRIN"));
        QVERIFY(openWindow());
        enterCode(QStringLiteral("ASP75"));
        // No must leave the row in place, as the count below shows.
        env->msgs->answer({ui::Answer::No});
        w->cmdClick(masters::MasterRecordForm::Delete);
        QCOMPARE(env->msgs->texts(), QStringList{"Do you want to Delete the Medicine"});
        QCOMPARE(env->db->count(QStringLiteral("product")), 1);

        env->msgs->clear();
        // The code is entered again so that the medicine is looked up and DELETE applies to it. No
        // answer is set this time, and the recorder's own answer lets the delete go through.
        enterCode(QStringLiteral("ASP75"));
        w->cmdClick(masters::MasterRecordForm::Delete);
        QCOMPARE(env->msgs->texts(), QStringList{"Do you want to Delete the Medicine"});
        QCOMPARE(env->db->count(QStringLiteral("product")), 0);
        QVERIFY(!w->deleteEnabled());
    }

    void typedBoxesStopAtFiftyCharacters()
    {
        QVERIFY(openWindow());
        mtest::focus(w->combo(1));
        // Starts one short of the limit: the B makes 50 characters and is still taken.
        w->combo(1)->setEditText(QString(49, QLatin1Char('A')));
        mtest::typeInto(w->combo(1), QStringLiteral("B"));
        QCOMPARE(w->combo(1)->currentText().size(), 50);
        mtest::typeInto(w->combo(1), QStringLiteral("C"));
        ui::typeKey(w->combo(1)->lineEdit(), Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
        // After the C and the Backspace the text is what it was before both keys: 49 letters A and
        // the B.
        QCOMPARE(w->combo(1)->currentText(), QString(49, QLatin1Char('A')) + QLatin1Char('B'));
        mtest::typeInto(w->combo(1), QStringLiteral("'"));
        QVERIFY(!w->combo(1)->currentText().contains(QLatin1Char('\'')));
    }

    void storageBoxFollowsTheCodeAsTyped()
    {
        env->db->addProduct(QStringLiteral("AB"), QStringLiteral("ALPHA BETA"));
        QVERIFY(openWindow());
        mtest::focus(w->combo(0));
        // The box is emptied first so that the keys alone make up the code.
        w->combo(0)->setEditText(QString());
        mtest::typeInto(w->combo(0), QStringLiteral("ab"));
        // The text before the last character ("a") names no medicine yet.
        QVERIFY(w->cstor()->isVisible());
        // When "c" is pressed the box still holds "ab", which names AB in either case, so storeBox
        // appears although the code is now "abc". The lookup while typing runs one character
        // behind.
        mtest::typeInto(w->combo(0), QStringLiteral("c"));
        QVERIFY(w->storeBox()->isVisible());
        QVERIFY(!w->cstor()->isVisible());
        // Leaving settles it for the full code ("ABC" is new).
        mtest::focus(w->combo(1));
        QVERIFY(w->cstor()->isVisible());
        QVERIFY(!w->deleteEnabled());
    }

    void shiftTabLeavesTheNameBoxUnchecked()
    {
        env->db->addProduct(QStringLiteral("ASP75"), QStringLiteral("ASPIRIN"));
        QVERIFY(openWindow());
        enterCode(QStringLiteral("NEW1"));
        w->combo(1)->setEditText(QStringLiteral("aspirin"));
        // Going back with Shift+Tab lets the user correct the code without first being stopped
        // over the name.
        ui::typeKey(w->combo(1)->lineEdit(), Qt::Key_Backtab, Qt::ShiftModifier);
        // Lets waiting events run, so that the focus has settled and a message, if one were due,
        // would have been recorded.
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), w->combo(0));
        QVERIFY(env->msgs->shown.isEmpty());
        // Leaving it with Tab checks it.
        enterCode(QStringLiteral("NEW1"));
        w->combo(1)->setEditText(QStringLiteral("aspirin"));
        ui::typeKey(w->combo(1)->lineEdit(), Qt::Key_Tab);
        QCoreApplication::processEvents();
        QCOMPARE(env->msgs->texts(),
                 QStringList{"Medicine Name Already introduced with the code ASP75. Please Verify"});
    }

    void sideDoorNeedsTheMedicinesRight()
    {
        // The clerk may enter purchase bills but lacks Medicines, and the bill's way in must not
        // get round that right.
        env->db->addUser(QStringLiteral("clerk"), QStringLiteral("pw"), {QStringLiteral("PurchaseBills")});
        session::userName() = QStringLiteral("clerk");
        // openWindow() isn't used here, so the test registers the forms itself.
        mtest::registerOnce();
        QVERIFY(!masters::openMedicineMasterModal(QStringLiteral("NEW9")));
        // Refused before a window is made, not opened and closed again.
        QVERIFY(!ui::forms().isLoaded(QStringLiteral("product")));
    }

    void sideDoorLeavesAnOpenWindowAsItIs()
    {
        env->db->addUser(QStringLiteral("buyer"), QStringLiteral("pw"), {QStringLiteral("Medicines")});
        session::userName() = QStringLiteral("buyer");
        env->db->addProduct(QStringLiteral("ASP75"), QStringLiteral("ASPIRIN"));
        QVERIFY(openWindow());
        enterCode(QStringLiteral("typed1"));
        w->combo(1)->setEditText(QStringLiteral("HALF TYPED"));
        // With the window already open, the call only tells whether the code is stored: false for
        // NEW9, true for asp75, whose case does not matter. The half-typed entry stays untouched.
        QVERIFY(!masters::openMedicineMasterModal(QStringLiteral("NEW9")));
        QVERIFY(masters::openMedicineMasterModal(QStringLiteral("asp75")));
        QCOMPARE(w->combo(0)->currentText(), QStringLiteral("TYPED1"));
        QCOMPARE(w->combo(1)->currentText(), QStringLiteral("HALF TYPED"));
    }

    void sideDoorOpensWithTheCodeLookedUp()
    {
        env->db->addUser(QStringLiteral("buyer"), QStringLiteral("pw"),
                         {QStringLiteral("PurchaseBills"), QStringLiteral("Medicines")});
        session::userName() = QStringLiteral("buyer");
        mtest::registerOnce();
        // Set inside the timer's function and read after the modal call. Capturing it by reference
        // works because that call returns only once the window has been closed.
        bool sawCode = false;
        // Has to be started before the modal call, which blocks: the function then runs from the
        // window's own event loop and plays the user.
        QTimer::singleShot(50, [&] {
            auto *p = ui::forms().formAs<product>(QStringLiteral("product"));
            QApplication::setActiveWindow(p);
            (void)QTest::qWaitForWindowActive(p); // the check below tells whether it came up
            // The code handed over as "new9" is already upper-cased and looked up as a new
            // medicine: SAVE is on and DELETE off.
            sawCode = p->combo(0)->currentText() == QLatin1String("NEW9") && p->saveEnabled()
                      && !p->deleteEnabled();
            mtest::focus(p->combo(1));
            p->combo(1)->setEditText(QStringLiteral("new medicine"));
            // The name box is not left before this, yet the name is stored in upper case, so SAVE
            // converts it itself.
            p->cmdClick(masters::MasterRecordForm::Save);
            // Exit closes the window and so lets the modal call return; without it the test would
            // hang.
            p->cmdClick(masters::MasterRecordForm::Exit);
        });
        const bool exists = masters::openMedicineMasterModal(QStringLiteral("new9"));
        // Checked first, with the recorded messages as the failure text, since the later checks
        // mean little if the window did not come up as expected.
        QVERIFY2(sawCode, qPrintable(env->msgs->texts().join('|')));
        // The answer reflects the table after the window has closed: NEW9 did not exist at the
        // call and was added meanwhile.
        QVERIFY(exists);
        QCOMPARE(env->db->scalar(QStringLiteral("select medname from product where medcode = 'NEW9'")).toString(),
                 QStringLiteral("NEW MEDICINE"));
    }
};

// Supplies main() with the QApplication that the widgets need, and runs the private slots in the
// order they are declared.
QTEST_MAIN(TstProduct)
#include "tst_product.moc"
