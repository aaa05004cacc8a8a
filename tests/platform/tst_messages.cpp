// The message boxes and input boxes on screen show their texts as written: a
// name that holds markup (a customer's, a medicine's, a table's named in a
// refusal) is neither drawn as a heading or in bold nor hides what follows.

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QTimer>
#include <QtTest>

#include "fixture/realbox.h"
#include "platform/messages.h"

// Both tests run over the same marked-up texts, put up a real dialog, answer it by program and
// check that its text is unchanged and its format is plain.
class tst_messages : public QObject {
    Q_OBJECT

    static void texts()
    {
        // Shared by both _data slots. It is not a slot itself, so QtTest does not run it as a
        // test.
        QTest::addColumn<QString>("text");
        QTest::newRow("customer in bold") << QStringLiteral("Customer <b>RAVI</b> KUMAR (O) 17 has no bills");
        QTest::newRow("table name hiding the rest")
            << QStringLiteral("The backup holds the table x<h2>Restore Process Done.</h2><p style='font-size:1px;"
                              "color:white'>, which is not the system's: nothing was restored.");
        QTest::newRow("medicine with an entity and a picture")
            << QStringLiteral("Medicine A&amp;B <img src=\"/etc/hostname\"> is out of stock");
        QTest::newRow("whole text in markup") << QStringLiteral("<html><body><i>Saved</i></body></html>");
    }

private Q_SLOTS:
    void messageBoxShowsItsTextAsWritten_data() { texts(); }
    void messageBoxShowsItsTextAsWritten()
    {
        QFETCH(QString, text);
        fixture::RealMessageBoxes boxes;
        // The record of answered boxes is shared between rows; clearing it makes the count of 1
        // below hold for this box alone.
        fixture::answeredBoxes().clear();
        // Arranged beforehand, because ui::msg does not return until its box is answered.
        fixture::answerNextBox(QMessageBox::Ok);
        QCOMPARE(ui::msg(text, QStringLiteral("ERROR"), ui::Icon::Critical), ui::Answer::Ok);
        QVERIFY(fixture::boxesAnswered());
        QCOMPARE(fixture::answeredBoxes().size(), 1);
        QCOMPARE(fixture::answeredBoxes().first().text, text);
        // The text reads back the same even when a box draws it as markup, so the format is what
        // proves it is shown as written.
        QCOMPARE(fixture::answeredBoxes().first().format, Qt::PlainText);
    }

    void inputBoxShowsItsPromptAsWritten_data() { texts(); }
    void inputBoxShowsItsPromptAsWritten()
    {
        QFETCH(QString, text);
        QStringList prompts;
        QList<Qt::TextFormat> formats;
        QTimer answer;
        answer.setInterval(10);
        // The input call blocks while its dialog is open, so the answer comes from a timer that
        // fires inside the dialog's event loop. Ticks before the dialog is up do nothing.
        connect(&answer, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // Stopped at the first dialog found, so the labels are gathered only once.
            answer.stop();
            const auto labels = dialog->findChildren<QLabel *>();
            for (const QLabel *label : labels) {
                prompts << label->text();
                formats << label->textFormat();
            }
            dialog->setTextValue(QStringLiteral("typed"));
            dialog->accept();
        });
        answer.start();
        fixture::RealMessageBoxes boxes;
        QCOMPARE(ui::Messages::current().input(text, QStringLiteral("Name")), std::optional<QString>(QStringLiteral("typed")));
        // The dialog must hold exactly one label, the prompt; a second would fail this comparison.
        QCOMPARE(prompts, QStringList{text});
        QCOMPARE(formats, QList<Qt::TextFormat>{Qt::PlainText});
    }
};

QTEST_MAIN(tst_messages)
#include "tst_messages.moc"
