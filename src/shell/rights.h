#pragma once
// The user's rights as the main window applies them: which governed menu
// items are enabled, which navigation-tree nodes exist (in the order they
// are added) and which toolbar entries are shown. No widgets here: the main
// window turns the result into its menus, tree and toolbar.

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <array>
#include <optional>

namespace shell {

// One node of the navigation tree.
struct TreeNodeDef {
    QString key;
    QString text;
    QString parent; // empty for the root
    int image = 0;  // 0: no image
    bool operator==(const TreeNodeDef &o) const
    {
        return key == o.key && text == o.text && parent == o.parent && image == o.image;
    }
};

// The twelve rights in the order of the users editor's list: the caption
// shown and the column of tblUserAccess that keeps it.
struct EditorRight {
    const char *caption;
    const char *column;
};
inline constexpr int kRightCount = 12;
const std::array<EditorRight, kRightCount> &editorRights();

// The twelve right columns of tblUserAccess, in the editor's order.
const QStringList &rightColumns();

// True when a right column's value grants the right: only the value 1 does.
bool grants(const QVariant &value);

struct RightsState {
    // Governed menu items (purslip, mnupurbill, ..., and "rep" for the whole
    // Outputs menu) and whether they are enabled.
    QHash<QString, bool> menuEnabled;
    // The nodes the rights add, in the order they are added (after the
    // thirteen fixed nodes, before "Purchases Vs. Sales").
    QList<TreeNodeDef> nodes;
    // Toolbar buttons (by index 1..18) whose visibility the rights set.
    QHash<int, bool> buttonVisible;
    // Drop-down items (button index, item index) whose visibility the rights set.
    QHash<QPair<int, int>, bool> dropItemVisible;
    // The toolbar's "Outputs" button (13) opens the report tree for a user
    // with the Outputs right; it is enabled and shown together.
    bool outputsButton = false;
    // False when the user's row was missing or could not be read.
    bool rowFound = false;
    // The description of a failure to read the row (empty when none).
    QString error;
};

// The switched state for a user's row (nullopt: no row, no right at all).
RightsState rightsFor(const std::optional<QVariantMap> &row);

// Reads the row of tblUserAccess for the user name (bound as typed) and
// returns its switched state. A failure to read counts as no row and sets error.
RightsState readRights(const QString &userName);

// The whole navigation tree for a rights state, in insertion order: the
// thirteen fixed nodes, the nodes of the rights, then "Purchases Vs. Sales".
QList<TreeNodeDef> treeNodes(const RightsState &rights);

} // namespace shell
