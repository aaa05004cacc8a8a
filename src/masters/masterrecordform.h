#pragma once
// The flow the medicine, customer, supplier and account-head windows share:
// a key combo box looked up when it is left, the detail fields, SAVE and
// DELETE enabled by what the lookup found, a tree of the existing records
// (Enter or a double click on a record node loads it) where the window has
// one, and the button row REFRESH, SAVE, DELETE, EXIT.

#include <QList>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "platform/docoutcome.h"
#include "platform/forms.h"

class QComboBox;
class QFrame;
class QGridLayout;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace masters {

class MasterRecordForm : public ui::Form {
    Q_OBJECT
public:
    enum Command { Refresh = 0, Save = 1, Delete = 2, Exit = 3 };

    explicit MasterRecordForm(const QString &name, QWidget *parent = nullptr);

    // The buttons cmd_0..cmd_3.
    QPushButton *cmd(int index) const { return m_cmd.value(index); }
    QComboBox *keyCombo() const { return m_key; }
    QTreeWidget *tree() const { return m_tree; }

    bool saveEnabled() const;
    bool deleteEnabled() const;
    void setSaveDelete(bool save, bool del);
    void disableSaveDelete() { setSaveDelete(false, false); }

    // Runs a command as pressing its button does: the box being left runs its
    // checks first, and a command whose button the checks disabled, or whose
    // move the checks refused, does not run.
    void cmdClick(int index);

    // Moves the focus to w, raising the focus events as a person's move does.
    // While the window is not the active one (right after a message box), w
    // gets the focus when the window is active again and its GotFocus runs
    // now, once.
    void focusTo(QWidget *w);

    // The index (1-based, in the order the nodes were added) of the tree node
    // last clicked; 0 until a node is clicked. Kept across rebuilds.
    int keptNodeIndex() const { return m_keptIndex; }
    void setKeptNodeIndex(int index) { m_keptIndex = index; }
    QTreeWidgetItem *nodeAt(int index) const;
    // Enter on the tree (a double click acts the same way): loads the record
    // of the kept node when it is a record node (not the root, no children).
    void treeEnter();

    // Fills a combo box's list; showFirst selects the first entry (if any).
    static void fillList(QComboBox *box, const QStringList &items, bool showFirst);
    // The box takes the width the window's layout gives it, however long
    // the names in its list are (the list itself opens as wide as they need).
    static void keepLayoutWidth(QComboBox *box);

protected:
    // The commands.
    virtual void refreshCommand() {}
    virtual void saveCommand() {}
    virtual void deleteCommand() {}
    virtual void exitCommand() { unload(); }
    // A record node of the tree was chosen with Enter or a double click.
    virtual void loadFromTree(QTreeWidgetItem *node) { Q_UNUSED(node); }
    // Runs the window's save of the record it names (record: "the customer
    // RAVI") under the guard, as SAVE does; true when the record is stored.
    // When the window's last SAVE of that record lost its answer with the
    // connection, and the server did not tell whether it stored it, the
    // server is asked first: stored after all, that is told and nothing is
    // saved again (true); undone, save runs; still not told, that is told
    // and nothing is saved (false). REFRESH forgets it.
    bool savedOnce(const QString &record, const std::function<void()> &save);
    // The same for a DELETE of the record it names (record: "customer
    // RAVI"): lostDelete() asks first what became of the window's last
    // delete of it whose answer was lost (DeletedAfterAll: told, and the
    // window goes on as after its delete; StillUntold: told); deletedOnce()
    // runs remove under the guard, true when it ran to its end.
    enum class LostDelete { DeleteNow, DeletedAfterAll, StillUntold };
    LostDelete lostDelete(const QString &record);
    bool deletedOnce(const QString &record, const std::function<void()> &remove);

    // Builds the button row (cmd_0..cmd_3, Alt+R/S/D/E) inside parent.
    QWidget *createButtonRow(QWidget *parent);
    // Builds the record tree (Trv); its getting the focus disables SAVE and DELETE.
    QTreeWidget *createTree(QWidget *parent);
    // The record tree inside a framed box of that caption.
    QGroupBox *createTreeBox(const QString &caption, QWidget *parent);
    void setKeyCombo(QComboBox *box) { m_key = box; }

    // An editable combo box that completes nothing as it is typed and keeps
    // the width the layout gives it.
    static QComboBox *createEntryCombo(QWidget *parent, const QString &objectName);
    // A text box of three lines in which Tab moves on.
    static QPlainTextEdit *createThreeLineBox(QWidget *parent, const QString &objectName);
    // Lays the rows (caption, box) out in a grid on box: each label level
    // with its box, a multi-line box's label at its first line; halfWidth,
    // when given, takes half the width of the others.
    static void layFieldRows(QWidget *box, const QList<QPair<QString, QWidget *>> &rows,
                             QWidget *halfWidth = nullptr);
    // The window's layout: the fields, the list at their right (where the
    // window has one) and the button row in its frame below. Returns that frame.
    QFrame *layOutWindow(QWidget *fields, QWidget *list);
    // The entry boxes in their order: the tab order runs through them, then
    // SAVE, DELETE, EXIT, REFRESH and the tree; Enter moves on in every box.
    void setFieldOrder(const QList<QWidget *> &fields);

    // Registers a GotFocus handler.
    void gotFocus(QWidget *w, std::function<void()> fn);

    // Tree building: empties the tree; adds a node (nullptr parent: a root).
    void clearTree();
    QTreeWidgetItem *addNode(QTreeWidgetItem *parent, const QString &key, const QString &text);
    // Adds a node under parent for each text, in their order, at once (keys:
    // each one's key, or none); returns the last one added, or parent.
    QTreeWidgetItem *addNodes(QTreeWidgetItem *parent, const QStringList &keys, const QStringList &texts);
    QString nodeKey(QTreeWidgetItem *node) const;

private:
    QList<QPushButton *> m_cmd;
    QComboBox *m_key = nullptr;
    QTreeWidget *m_tree = nullptr;
    QList<QTreeWidgetItem *> m_nodes;
    int m_keptIndex = 0;
    bool m_building = false;
    // The last SAVE whose outcome the server did not tell, by the record it
    // named.
    doccore::UntoldRaisedSave m_untold;
};

// The customer and supplier windows: a name box looked up when it is left
// (an empty one is refused), the three-line address box Text1_0 and the
// single-line boxes Text1_1..Text1_n below it (the last an amount, the others
// put in proper case when left), each with its status hint, a tree of the
// stored names, and the delete under the reference checks.
class PartyRecordForm : public MasterRecordForm {
    Q_OBJECT
public:
    // What differs between the windows that share this flow.
    struct Setup {
        int lineCount = 0;        // the single-line boxes Text1_1..Text1_n
        QString treeRoot;         // the caption of the tree's root
        QString keyPrefix;        // the tree keys of the names: prefix and number
        QString nameEmpty;        // the message when the name box is left empty
        QString deleteQuestion;   // asked before a delete, followed by the name and a blank
        QString noun;             // what a record is called ("customer")
        bool clearAfterDelete = false; // the boxes are emptied once a delete was answered
        // A name of the tree that is no longer stored: true refreshes the tree
        // (nothing to change or delete); false lets it stand as a new record.
        bool goneRefreshesTree = false;
    };

    void formLoad() override;

    // Handlers and procedures (public so that the flow can be driven step by step).
    // Empties the boxes and reads the names again (unless readNames is false).
    void clearForm(bool readNames = true);
    void fillNameTree();
    virtual void nameGotFocus();
    bool nameValidate();
    void nameLostFocus();

    QComboBox *nameBox() const { return m_name; }
    // Box i: 0 the address, 1..n the single-line boxes.
    QWidget *textBox(int i) const;
    QString text(int i) const;
    void setText(int i, const QString &t);

protected:
    PartyRecordForm(const QString &name, const Setup &setup);

    // Builds the name box (Combo1), the address box and the single-line boxes inside parent.
    void createPartyBoxes(QWidget *parent);
    // Wires the name box's lookup and each box's hint and leave formatting
    // (hints: one per box, the address first).
    void watchPartyBoxes(const QStringList &hints);

    // The table behind the window.
    virtual QStringList storedNames() = 0;
    virtual std::optional<QVariantMap> findRow(const QString &name) = 0;
    virtual void fillFromRow(const QVariantMap &row) = 0;
    // Deletes the record unless something refers to it; returns the refusal
    // (empty when deleted or not found).
    virtual QString removeRecord(const QString &name) = 0;
    // Resets the window's own boxes whenever the numbered boxes are emptied.
    virtual void clearOwnFields() {}

    void refreshCommand() override;
    void deleteCommand() override;
    void loadFromTree(QTreeWidgetItem *node) override;

private:
    void fillNameTree(const QStringList &names);
    void clearBoxes();
    void showName(const QString &name);

    Setup m_setup;
    // The names the load has just read (or failed to read) stand for the
    // name box's first focus, which comes with the window's showing.
    bool m_namesJustRead = false;
    QComboBox *m_name = nullptr;
    QPlainTextEdit *m_address = nullptr;
    QList<QLineEdit *> m_line;
};

} // namespace masters
