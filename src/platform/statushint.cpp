/*
 * Stores the hint in one never-deleted instance, then signals, even when unchanged.
 */
#include "platform/statushint.h"

namespace ui {

StatusHint &StatusHint::instance()
{
    static StatusHint *s = new StatusHint;
    return *s;
}

void StatusHint::set(const QString &t)
{
    m_text = t;
    Q_EMIT changed(t);
}

} // namespace ui
