#pragma once
// An amount of rupees and paise in words, as printed on receipts:
// "Rs. One Thousand Two Hundred and Thirty Four and Fifty Paise Only".
// The words of the numbers 1 to 99 come from the table figtoword.

#include <QString>

namespace shell {

// The amount (the text of an amount box or a stored value as text) in words,
// grouped in crore, lakh, thousand and hundred. Without paise the words are
// in capitals ("Rs. FIVE HUNDRED Only"); with paise they keep the case of
// figtoword and end in " Paise Only". Zero gives "Rs. Zero Only".
// Database errors go to the caller (db::DbError).
QString amountInWords(const QString &amountText);

} // namespace shell
