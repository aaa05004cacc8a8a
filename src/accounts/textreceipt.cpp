/*
 * Turns a saved receipt into plain text, writes it to a file and opens it. writeTextReceipt first
 * gets the amount in words and the heading, both of which can fail on the database side, then has
 * textReceipt lay out the page and passes the result to the printing functions. The layout rests
 * on ColumnWriter, which collects one line at a time.
 */
#include "accounts/textreceipt.h"

#include "data/db.h"
#include "data/textutil.h"
#include "platform/printing.h"
#include "platform/session.h"
#include "shell/amountinwords.h"

namespace accounts {

namespace {

// Lines built item by item: an item placed at column n (from 1) is preceded
// by blanks up to that column, or starts a new line when the current one
// already reaches past it.
class ColumnWriter {
public:
    void at(int column, const QString &item)
    {
        // Columns count from 1. After the 14 characters of "Voucher No.  :", an item at column 20
        // gets 5 blanks. A line of exactly 19 characters still takes it with no blank between; at
        // 20 characters the item goes to a new line.
        if (m_line.size() > column - 1)
            endLine();
        m_line += QString(column - 1 - m_line.size(), QLatin1Char(' '));
        m_line += item;
    }
    void endLine()
    {
        m_out += m_line + QStringLiteral("\r\n");
        m_line.clear();
    }
    // Returns finished lines only, so the last line needs its endLine before this is called.
    QString text() const { return m_out; }

private:
    QString m_out;
    QString m_line;
};

} // namespace

ReceiptHeading currentHeading()
{
    const db::Settings ini = db::readSettings();
    ReceiptHeading h;
    h.licenceNumber = ini.value(QStringLiteral("LicenceNumber"));
    h.registrationCode = ini.value(QStringLiteral("RegistrationCode"));
    h.pharmacyName = session::pharmacyName();
    h.pharmacyAddress = session::pharmacyAddress();
    h.userName = session::userName();
    return h;
}

QString textReceipt(const TextReceiptData &data, const ReceiptHeading &h, const QString &amountWords)
{
    ColumnWriter w;
    w.at(1, h.licenceNumber);
    w.at(50, h.registrationCode);
    w.endLine();
    w.endLine();
    w.at(1, h.pharmacyName);
    // Column 1 is already taken by the name, so the address moves to the next line by itself. With
    // an empty name it stays on the same line.
    w.at(1, h.pharmacyAddress);
    w.endLine();
    w.endLine();
    w.endLine();
    w.at(1, QStringLiteral("Voucher No.  :"));
    w.at(20, data.voucherNo);
    w.endLine();
    w.at(1, QStringLiteral("Receipt Date :"));
    w.at(20, data.voucherDate);
    w.endLine();
    w.endLine();
    w.at(20, QStringLiteral("      CASH/CHEQUE RECEIPT      "));
    w.endLine();
    // The 31 dashes match the width of the title above, its blanks included.
    w.at(20, QString(31, QLatin1Char('-')));
    w.endLine();
    w.endLine();
    w.at(1, QStringLiteral("Received with Thanks from"));
    w.at(28, QStringLiteral("M/s ") + data.payer);
    w.endLine();
    w.at(1, QStringLiteral("the Sum of"));
    w.at(28, amountWords);
    w.endLine();
    w.at(1, QStringLiteral("towards"));
    w.at(28, QStringLiteral("Sales of Medicine"));
    w.endLine();
    w.at(1, QStringLiteral("by"));
    w.at(28, data.mode + QLatin1Char(' ') + data.chequeNo + QLatin1Char(' ') + data.chequeDate);
    w.endLine();
    w.endLine();
    w.at(58, QStringLiteral("Rs.") + util::amount(util::val(data.amount)));
    w.endLine();
    w.endLine();
    w.at(53, QStringLiteral("Prepared By   :") + h.userName);
    w.endLine();
    w.at(53, QStringLiteral("for ") + h.pharmacyName);
    w.endLine();
    w.endLine();
    w.at(55, QStringLiteral("Authorized Signatory"));
    w.endLine();
    return w.text();
}

bool writeTextReceipt(const TextReceiptData &data, QString *error)
{
    QString words;
    ReceiptHeading heading;
    // Nothing has been written yet when this fails, so the previous receipt file stays as it was.
    // Exceptions other than db::DbError pass on to the caller.
    try {
        words = shell::amountInWords(data.amount);
        heading = currentHeading();
    } catch (const db::DbError &e) {
        if (error)
            *error = e.description();
        return false;
    }
    // Written like the print file: in the user's own folder, never through a
    // link, readable by the user alone.
    const QString path = printing::receiptFilePath();
    if (!printing::writeTextFile(path, textReceipt(data, heading, words), error))
        return false;
    // The file is already written at this point; false here means just that it was not opened. The
    // caller may pass no error pointer, hence the check before the text is set.
    if (!printing::openInTextEditor(path)) {
        if (error)
            *error = QStringLiteral("The text editor could not be started");
        return false;
    }
    return true;
}

} // namespace accounts
