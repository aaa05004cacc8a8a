#pragma once
// The text receipt: a one-page plain-text acknowledgement of money received,
// written to the workstation's receipt file and opened in the desktop's text
// editor. Every receipt replaces the previous file.

#include <QString>

namespace accounts {

// The texts the saving window shows at the moment of saving.
struct TextReceiptData {
    QString voucherNo;
    QString voucherDate; // dd/mm/yyyy
    QString payer;
    QString amount;      // the amount box's text
    QString mode;
    QString chequeNo;
    QString chequeDate;
};

// The pharmacy's texts printed at the head and foot of a receipt.
struct ReceiptHeading {
    QString licenceNumber;
    QString registrationCode;
    QString pharmacyName;
    QString pharmacyAddress;
    QString userName;
};

// The heading of this workstation: the licence number and registration code
// are read from "pharmacy.ini" in the application folder (keys LicenceNumber,
// RegistrationCode); name, address and user from the session. Throws
// db::DbError when pharmacy.ini is refused.
ReceiptHeading currentHeading();

// The receipt's lines, each ending with carriage return and line feed.
// amountWords is the amount in words as the receipt prints it.
QString textReceipt(const TextReceiptData &data, const ReceiptHeading &heading, const QString &amountWords);

// Writes the receipt file (the amount in words from the database) and opens
// it in the text editor. false with *error when the words cannot be read,
// the file cannot be written or the editor cannot be started.
bool writeTextReceipt(const TextReceiptData &data, QString *error = nullptr);

} // namespace accounts
