/*
 * Runs the medicine master around its code box. Entering that box reloads the lists, puts the
 * reorder figures back to 0.00 and turns SAVE and DELETE off; leaving it looks the code up, and
 * the answer sets m_isNew, the buttons and which of the two storage boxes shows. A save takes its
 * storage place and its new-or-stored mode from m_isNew, so a lookup has to come before it.
 * Finished saves and deletes go back to the code box, which starts the next record.
 */
#include "masters/product.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "data/db.h"
#include "data/textutil.h"
#include "masters/masterdata.h"
#include "platform/docwindow.h"
#include "platform/guard.h"
#include "platform/messages.h"

namespace masters {

namespace {
const QString kTitle = QStringLiteral("KELTO-TARVELHA");
const QString kPurchasesExist = QStringLiteral("Purchase Details Exists for the Meidicine Selected. Can not delete");
const int kMaxTyped = 50;

// The medicine name belongs to another code.
void showNameTaken(const QString &otherCode)
{
    ui::msg(QStringLiteral("Medicine Name Already introduced with the code ") + otherCode
                + QStringLiteral(". Please Verify"),
            kTitle, ui::Icon::Critical);
}

} // namespace

product::product() : MasterRecordForm(QStringLiteral("product"))
{
    setWindowTitle(QStringLiteral("Product Informations"));
    setPlaceOverAlerts(true);
    resize(ui::twips(5640), ui::twips(4965));

    auto *fields = new QFrame(this);
    fields->setFrameShape(QFrame::StyledPanel);
    auto *grid = new QGridLayout(fields);
    const QStringList labels = {QStringLiteral("Medicine Code"), QStringLiteral("Medicine Name"),
                                QStringLiteral("Manufacturer"),  QStringLiteral("Generic Name"),
                                QStringLiteral("Unit of Measure")};
    for (int i = 0; i < 5; ++i) {
        m_combo[i] = createEntryCombo(fields, QStringLiteral("Combo1_%1").arg(i));
        grid->addWidget(new QLabel(labels[i], fields), i, 0);
        grid->addWidget(m_combo[i], i, 1);
    }
    const QStringList textLabels = {QStringLiteral("Reorder Level"), QStringLiteral("Reorder Qtyl")};
    for (int i = 0; i < 2; ++i) {
        m_text[i] = new QLineEdit(fields);
        m_text[i]->setObjectName(QStringLiteral("Text1_%1").arg(i));
        grid->addWidget(new QLabel(textLabels[i], fields), 5 + i, 0);
        grid->addWidget(m_text[i], 5 + i, 1);
    }
    m_cstor = new QComboBox(fields);
    m_cstor->setObjectName(QStringLiteral("cstor"));
    m_cstor->addItems({QStringLiteral("Refrigerator"), QStringLiteral("Shelf1"), QStringLiteral("Shelf2"),
                       QStringLiteral("Shelf3"), QStringLiteral("Shelf4")});
    m_store = new QLineEdit(fields);
    m_store->setObjectName(QStringLiteral("STORE"));
    grid->addWidget(new QLabel(QStringLiteral("Storage"), fields), 7, 0);
    // The list and the text box take the same place; one of them is shown.
    grid->addWidget(m_cstor, 7, 1);
    grid->addWidget(m_store, 7, 1);
    layOutWindow(fields, nullptr);

    setKeyCombo(m_combo[0]);
    setTabOrderList({m_combo[0], m_combo[1], m_combo[2], m_combo[3], m_combo[4], m_text[0], m_text[1], m_cstor,
                     cmd(Save), m_store, cmd(Delete), cmd(Exit), cmd(Refresh)});
    setEnterAsTabAll(true);

    setKeyPreview([this](QWidget *target, QKeyEvent *e) -> ui::KeyResult {
        const bool entry = target == m_combo[0] || target == m_combo[1] || target == m_combo[2]
                           || target == m_combo[3] || target == m_combo[4] || target == m_text[0]
                           || target == m_text[1] || target == m_cstor || target == m_store;
        // Shift alone counts, so Shift+Tab sets the flag and Ctrl+Shift+Tab clears it. Each key in
        // an entry box overwrites it, and nameLostFocus reads what the last one left, to let a
        // backward move pass unchecked.
        if (entry)
            m_shiftDown = (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
                          == Qt::ShiftModifier;
        if (ui::keys::dropApostrophe(e).kind == ui::KeyResult::Drop)
            return ui::KeyResult::drop();
        for (QComboBox *c : m_combo) {
            if (target != c || !ui::keys::isTypedCharacter(e))
                continue;
            // The key has not reached the box yet, so this is the text without it: typing 7 after
            // AB1 makes storageSwitch look up AB1. Only the storage box follows here; m_isNew and
            // the buttons wait until the code box is left.
            const QString before = c->currentText();
            if (ui::keys::refuseAtLength(e, before, kMaxTyped))
                return ui::KeyResult::drop();
            if (c == m_combo[0])
                ui::guarded([&] { storageSwitch(before); });
        }
        return ui::KeyResult::pass();
    });

    gotFocus(m_combo[0], [this] { codeGotFocus(); });
    onLostFocus(m_combo[0], [this] { codeLostFocus(); });
    gotFocus(m_combo[1], [this] { nameGotFocus(); });
    onLostFocus(m_combo[1], [this] { nameLostFocus(); });
    for (int i : {2, 3})
        onLostFocus(m_combo[i], [this, i] { m_combo[i]->setEditText(m_combo[i]->currentText().toUpper()); });
    // The reorder level and quantity take figures only, two decimals as shown.
    for (QLineEdit *t : m_text) {
        ui::takeFiguresOnly(t, ui::kAmountDecimals);
        gotFocus(t, [t] { t->selectAll(); });
        onLostFocus(t, [t] { t->setText(util::amount(util::val(t->text()))); });
    }
}

void product::formLoad()
{
    // The units are read here and on REFRESH, not on each entry into the code box, so the chosen
    // unit stands from one record to the next until a lookup brings another.
    ui::guarded([this] { fillUnits(); });
    m_cstor->setCurrentIndex(0);
    m_cstor->show();
    m_store->hide();
    disableSaveDelete();
    m_combo[0]->setFocus();
}

void product::fillUnits()
{
    fillList(m_combo[4], ProductTable::distinctValues(QStringLiteral("uom")), true);
}

// Lets a failed read throw; the callers here wrap it in ui::guarded.
void product::storageSwitch(const QString &code) { showStorage(ProductTable::find(code).has_value()); }

void product::showStorage(bool stored)
{
    m_cstor->setVisible(!stored);
    m_store->setVisible(stored);
}

void product::codeGotFocus()
{
    m_shiftDown = false;
    m_text[0]->setText(QStringLiteral("0.00"));
    m_text[1]->setText(QStringLiteral("0.00"));
    ui::guarded([this] {
        const auto rows = ProductTable::codesAndNames();
        QStringList codes, names;
        for (const auto &r : rows) {
            codes << r.first;
            names << r.second;
        }
        // Codes and names come from the same rows in the same order, so the first entries shown
        // belong together; the two lists below are distinct values and do not pair up with them.
        fillList(m_combo[0], codes, true);
        fillList(m_combo[1], names, true);
        fillList(m_combo[2], ProductTable::distinctValues(QStringLiteral("mftr")), true);
        fillList(m_combo[3], ProductTable::distinctValues(QStringLiteral("genname")), true);
    });
    disableSaveDelete();
    if (!m_preset.isEmpty()) {
        // Opened for a medicine that is not in the master yet: its code is filled in and looked up.
        const QString code = m_preset;
        // Emptied before the lookup so that it serves one entry only. The text goes in after the
        // lists are filled, since showing their first entry would replace it.
        m_preset.clear();
        m_combo[0]->setEditText(code);
        lookupCode();
    }
}

void product::codeLostFocus()
{
    if (m_combo[0]->currentText().trimmed().isEmpty()) {
        if (!ui::guarded([this] { storageSwitch(m_combo[0]->currentText()); }))
            return;
        ui::msg(QStringLiteral("Medicine Code can not be Empty"), kTitle, ui::Icon::Critical);
        focusTo(m_combo[0]);
        return;
    }
    lookupCode();
}

void product::lookupCode()
{
    // Raised first so that the code searched for is the one saveCommand stores. If the read fails,
    // m_isNew and the buttons stay as they were, which after codeGotFocus means both off.
    m_combo[0]->setEditText(m_combo[0]->currentText().toUpper());
    std::optional<QVariantMap> row;
    if (!ui::guarded([&] { row = ProductTable::find(m_combo[0]->currentText()); }))
        return;
    showStorage(row.has_value());
    if (!row) {
        m_isNew = true;
        setSaveDelete(true, false);
        m_combo[1]->setEditText(QString());
        return;
    }
    m_isNew = false;
    const QVariantMap &r = *row;
    const QStringList cols = {QStringLiteral("medname"), QStringLiteral("mftr"), QStringLiteral("genname")};
    // Column i goes to combo i + 1, so genname (i = 2) lands in m_combo[3]. A null column leaves
    // its box alone; a null rlvl further down keeps the 0.00 from codeGotFocus.
    for (int i = 0; i < cols.size(); ++i)
        if (!r.value(cols[i]).isNull())
            m_combo[i + 1]->setEditText(r.value(cols[i]).toString());
    if (!r.value(QStringLiteral("uom")).isNull()) {
        // Added even if the list has it already: with three units it becomes the fourth and index
        // 3 is selected. The next fillUnits reads the list afresh.
        m_combo[4]->addItem(r.value(QStringLiteral("uom")).toString());
        m_combo[4]->setCurrentIndex(m_combo[4]->count() - 1);
    }
    if (!r.value(QStringLiteral("rlvl")).isNull())
        m_text[0]->setText(r.value(QStringLiteral("rlvl")).toString());
    if (!r.value(QStringLiteral("reqty")).isNull())
        m_text[1]->setText(r.value(QStringLiteral("reqty")).toString());
    if (!r.value(QStringLiteral("store")).isNull())
        m_store->setText(r.value(QStringLiteral("store")).toString());
    setSaveDelete(true, true);
}

void product::nameLostFocus()
{
    if (m_shiftDown)
        return;
    if (m_combo[0]->currentText().trimmed().isEmpty()) {
        focusTo(m_combo[0]);
        return;
    }
    if (m_combo[1]->currentText().trimmed().isEmpty()) {
        ui::msg(QStringLiteral("Medicine Name can not be Empty"), kTitle, ui::Icon::Critical);
        focusTo(m_combo[1]);
        return;
    }
    m_combo[1]->setEditText(m_combo[1]->currentText().toUpper());
    QString owner;
    if (!ui::guarded([&] { owner = ProductTable::codeOfName(m_combo[1]->currentText()); }))
        return;
    // A stored medicine finds its own name here, so an owner equal to the code shown is no clash,
    // AB1 and ab1 included. When the read above fails the move goes on, and the save reports a
    // taken name itself.
    if (!owner.isEmpty() && owner.compare(m_combo[0]->currentText(), Qt::CaseInsensitive) != 0) {
        showNameTaken(owner);
        focusTo(m_combo[0]);
    }
}

void product::saveCommand()
{
    if (m_combo[1]->currentText().trimmed().isEmpty()) {
        ui::msg(QStringLiteral("Medicine Name Left Empry"), kTitle, ui::Icon::Critical);
        focusTo(m_combo[1]);
        return;
    }
    ProductInput in;
    in.medcode = m_combo[0]->currentText().toUpper();
    in.medname = m_combo[1]->currentText().toUpper();
    in.mftr = m_combo[2]->currentText().toUpper();
    in.genname = m_combo[3]->currentText().toUpper();
    in.uom = m_combo[4]->currentText();
    in.rlvl = util::val(m_text[0]->text());
    in.reqty = util::val(m_text[1]->text());
    in.store = m_isNew ? m_cstor->currentText() : m_store->text().trimmed();
    ProductTable::SaveResult r;
    // A false return leaves the boxes as entered. A true one may come without save having run,
    // when the server confirms an earlier save of this medicine; r then has its default kind,
    // which must be neither of the refusals below.
    if (!savedOnce(QStringLiteral("the medicine ") + in.medcode, [&] { r = ProductTable::save(in, m_isNew); }))
        return;
    if (r.kind == ProductTable::SaveResult::NameTaken) {
        // The name was taken after the name box was left, or its check was skipped.
        showNameTaken(r.otherCode);
        focusTo(m_combo[0]);
        return;
    }
    if (r.kind == ProductTable::SaveResult::CodeTaken) {
        // Another workstation added this code meanwhile: show its medicine rather than overwrite it.
        ui::msg(QStringLiteral("Medicine Code Already introduced. Please Verify"), kTitle, ui::Icon::Critical);
        // Looked up directly, because focusTo on the code box would run codeGotFocus and put the
        // first listed code in its place. Once lookupCode finds the row it clears m_isNew, so a
        // further SAVE works on the stored medicine.
        m_combo[0]->setEditText(in.medcode);
        lookupCode();
        return;
    }
    focusTo(m_combo[0]);
}

void product::deleteCommand()
{
    const QString code = m_combo[0]->currentText();
    const QString record = QStringLiteral("medicine ") + code;
    // Asked before the purchases are read, as the medicine may be gone already. Both other answers
    // have been told to the user by then, so the window only returns to the code box.
    const LostDelete lost = lostDelete(record);
    if (lost != LostDelete::DeleteNow) {
        focusTo(m_combo[0]);
        return;
    }
    bool purchased = false;
    if (!ui::guarded([&] { purchased = ProductTable::hasPurchases(code); }))
        return;
    if (purchased) {
        ui::msg(kPurchasesExist, kTitle, ui::Icon::Critical);
        focusTo(m_combo[0]);
        return;
    }
    if (ui::msg(QStringLiteral("Do you want to Delete the Medicine"), kTitle, ui::Icon::None, ui::Buttons::YesNo)
        == ui::Answer::Yes) {
        ProductTable::DeleteResult res = ProductTable::DeleteResult::NotFound;
        if (!deletedOnce(record, [&] { res = ProductTable::remove(code); }))
            return;
        // A purchase entered on another workstation while the question stood open is caught by the
        // delete itself, after hasPurchases had found none.
        if (res == ProductTable::DeleteResult::HasPurchases)
            ui::msg(kPurchasesExist, kTitle, ui::Icon::Critical);
    }
    focusTo(m_combo[0]);
}

void product::refreshCommand()
{
    focusTo(m_combo[0]);
    ui::guarded([this] { fillUnits(); });
    m_store->hide();
    m_cstor->show();
}

// ------------------------------------------------------------------ side door

bool openMedicineMasterModal(const QString &medcode)
{
    if (!userHasRight(QStringLiteral("Medicines")))
        return false;
    auto *f = ui::forms().formAs<product>(QStringLiteral("product"));
    if (!f)
        return false;
    const QString code = medcode.trimmed().toUpper();
    // In a window already open the preset would wait for the next entry into the code box and
    // replace what is being entered there.
    if (!f->isVisible() && !code.isEmpty())
        f->presetCode(code);
    ui::forms().show(f, ui::ShowMode::Modal);
    try {
        // The table decides, not what was pressed in the window: a medicine already stored gives
        // true, and without a code the answer is false even if one was added.
        return !code.isEmpty() && ProductTable::find(code).has_value();
    } catch (const db::DbError &) {
        return false;
    }
}

} // namespace masters
