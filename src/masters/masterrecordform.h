#pragma once
// The flow the medicine, customer, supplier and account-head windows share:
// a key combo box looked up when it is left, the detail fields, SAVE and
// DELETE enabled by what the lookup found, a tree of the existing records
// (Enter or a double click on a record node loads it) where the window has
// one, and the button row REFRESH, SAVE, DELETE, EXIT.

#include <QList>
#include <QPointer>
#include <QStringList>

#include "platform/forms.h"

class QComboBox;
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
    // While the window is not the active one (nothing can take the focus),
    // w's GotFocus handler runs in place of the move.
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

    // Builds the button row (cmd_0..cmd_3, Alt+R/S/D/E) inside parent.
    QWidget *createButtonRow(QWidget *parent);
    // Builds the record tree (Trv); its getting the focus disables SAVE and DELETE.
    QTreeWidget *createTree(QWidget *parent);
    void setKeyCombo(QComboBox *box) { m_key = box; }

    // Registers a GotFocus handler (also used by focusTo while inactive).
    void gotFocus(QWidget *w, std::function<void()> fn);

    // Tree building: empties the tree; adds a node (nullptr parent: a root).
    void clearTree();
    QTreeWidgetItem *addNode(QTreeWidgetItem *parent, const QString &key, const QString &text);
    QString nodeKey(QTreeWidgetItem *node) const;

private:
    QList<QPushButton *> m_cmd;
    QComboBox *m_key = nullptr;
    QTreeWidget *m_tree = nullptr;
    QList<QTreeWidgetItem *> m_nodes;
    QHash<QWidget *, std::function<void()>> m_gotHandlers;
    int m_keptIndex = 0;
    bool m_building = false;
};

} // namespace masters
