#pragma once
// The numbered one-line money entries: `Frmbank` ("Bank Details", bank
// deposits in bankmast) and `Frmpettyexp` ("Petty Expenses", numbered petty
// expenses in pettyexp, with a print of one entry) are one window in two
// configurations. An entry is added under the next number, or recalled by
// its number, changed and written back.

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <optional>

#include "accounts/accountscore.h"
#include "accounts/voucherkit.h"
#include "platform/forms.h"
#include "report/report.h"

namespace accounts {

class Frmbank : public ui::Form {
    Q_OBJECT
public:
    enum class Book { Bank, Petty };
    explicit Frmbank(Book book = Book::Bank);
    void formLoad() override;

    QPushButton *Cmdadd() const { return m_add; }
    QLineEdit *Text(int i) const { return m_text[i]; } // 1 Sno, 2 bank name / narration, 3 amount, 4 remarks
    QLineEdit *medt() const { return m_medt; }
    QComboBox *Combo1() const { return m_combo1; }
    QPushButton *cmdsave() const { return m_save; }
    QPushButton *cmsahow() const { return m_show; }
    QPushButton *cmdupdate() const { return m_update; }
    QPushButton *Command1() const { return m_print; } // the petty window only
    QPushButton *Cmsexit() const { return m_exit; }

    void addClick();
    void saveClick();
    void showClick();
    void updateClick();
    void printClick();

private:
    // The last save or update, when the server did not tell whether it stored it.
    doccore::UntoldSave<SaveResult> m_untold;
    // What the window calls its entries ("Bank Entry").
    QString documentName() const;
    void clearEntry();
    void dateLostFocus();
    void idLostFocus();
    void remarksLostFocus();
    void snoLostFocus();
    // The first required box (id, name, amount) that is empty, or nullptr.
    QWidget *firstEmptyRequired() const;
    NumberedEntry entry() const;
    void saved();
    // Whether the Sno box holds the number of the entry last recalled with Show.
    bool showsRecalled() const;

    Book m_book;
    NumberedBook m_table;
    QPushButton *m_add;
    QLineEdit *m_text[5] = {};
    QLineEdit *m_medt;
    QComboBox *m_combo1;
    QPushButton *m_save;
    QPushButton *m_show;
    QPushButton *m_update;
    QPushButton *m_print = nullptr;
    QPushButton *m_exit;
    report::ReportControl m_report;
    // The number of the stored entry the fields were filled from (Show and a
    // recall); none after Add, Save, Update or a failed recall.
    std::optional<qint64> m_recalled;
};

} // namespace accounts
