// A long list put before a box's own items ends as a box's own insertion
// at its top ends: the same items, the same choice, the same text shown.

#include "platform/longlist.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QtTest>

namespace {

// Reads the texts back one by one through itemText, so a long list and an ordinary box are
// compared by what they show, not by how they hold it.
QStringList items(const QComboBox &box)
{
    QStringList out;
    for (int i = 0; i < box.count(); ++i)
        out << box.itemText(i);
    return out;
}

ui::TextList textList(const QStringList &texts)
{
    ui::TextList out;
    for (const QString &t : texts)
        out.append(t);
    return out;
}

} // namespace

// Each row sets up two boxes alike, one plain QComboBox as the model answer and one under test,
// puts the same texts before the items of both and compares items, index and shown text. No
// expected result is written in the rows.
class tst_longlist : public QObject {
    Q_OBJECT

private slots:
    void insertedAsAtTheTop_data()
    {
        QTest::addColumn<bool>("editable");
        QTest::addColumn<QStringList>("held");   // the box's items before
        QTest::addColumn<bool>("heldLong");      // held as a long list already
        QTest::addColumn<int>("chosen");         // its choice before (-1: none)
        QTest::addColumn<QString>("typed");      // typed in it before (editable, nothing chosen)
        QTest::addColumn<QStringList>("put");    // the texts put before them
        QTest::newRow("an empty box") << true << QStringList{} << false << -1 << QString() << QStringList{"A2", "A1"};
        QTest::newRow("an empty box, a text typed") << true << QStringList{} << false << -1 << "Z9" << QStringList{"A2", "A1"};
        QTest::newRow("nothing put in an empty box") << true << QStringList{} << false << -1 << QString() << QStringList{};
        // The choice must move with its item: "y" at index 1 ends at index 3 once A2 and A1 stand
        // before it.
        QTest::newRow("the box's own items, one chosen") << true << QStringList{"x", "y"} << false << 1 << QString()
                                                         << QStringList{"A2", "A1"};
        QTest::newRow("a long list, one chosen") << true << QStringList{"A2", "A1"} << true << 0 << QString()
                                                 << QStringList{"A2", "A1"};
        QTest::newRow("a long list, a text typed") << true << QStringList{"A2", "A1"} << true << -1 << "a7"
                                                   << QStringList{"A3"};
        QTest::newRow("a fixed list") << false << QStringList{"x", "y"} << false << 1 << QString() << QStringList{"w"};
    }

    void insertedAsAtTheTop()
    {
        QFETCH(bool, editable);
        QFETCH(QStringList, held);
        QFETCH(bool, heldLong);
        QFETCH(int, chosen);
        QFETCH(QString, typed);
        QFETCH(QStringList, put);
        QComboBox own;
        QComboBox longList;
        for (QComboBox *box : {&own, &longList}) {
            box->setEditable(editable);
            if (heldLong && box == &longList)
                ui::fillLongList(box, textList(held));
            else
                box->addItems(held);
            // The index is set before the text is typed, because in an editable box a change of
            // index rewrites the edit line.
            box->setCurrentIndex(chosen);
            // Rows that type nothing pass a null QString, so their edit line is left as
            // setCurrentIndex made it.
            if (!typed.isNull())
                box->setEditText(typed);
        }
        // QComboBox's own insertion gives the expected state, including what Qt chooses when an
        // empty box gets its first items.
        own.insertItems(0, put);
        ui::insertIntoLongList(&longList, textList(put));
        QCOMPARE(items(longList), items(own));
        QCOMPARE(longList.currentIndex(), own.currentIndex());
        QCOMPARE(longList.currentText(), own.currentText());
    }
};

QTEST_MAIN(tst_longlist)
#include "tst_longlist.moc"
