#pragma once

// What a screen reader and a keyboard user get from a window: the accessible names of its
// controls and the order in which Tab visits them.

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace accessibility_check {

// Roles of the controls a user acts on; each of them needs a name of its own.
inline bool IsControlRole(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::EditableText:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::PushButton:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::MenuItem:
        return true;
    default:
        return false;
    }
}

inline bool IsItemContainer(QAccessible::Role role)
{
    return role == QAccessible::List || role == QAccessible::Table || role == QAccessible::Tree;
}

inline QString Describe(QAccessibleInterface *iface)
{
    QObject *object = iface->object();
    QString text = object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("item");
    if (object && !object->objectName().isEmpty())
        text += u" \"" + object->objectName() + u'"';
    text += QStringLiteral(" (role 0x%1").arg(int(iface->role()), 0, 16);
    const QString value = iface->text(QAccessible::Value);
    if (!value.isEmpty())
        text += u", shows \"" + value.left(30) + u'"';
    return text + u')';
}

inline void CollectUnnamed(QAccessibleInterface *iface, QStringList *unnamed, int depth)
{
    if (!iface || depth > 40)
        return;
    if (IsControlRole(iface->role()) && iface->text(QAccessible::Name).trimmed().isEmpty())
        unnamed->append(Describe(iface));
    // The rows and cells of a list are named by their own texts.
    if (IsItemContainer(iface->role()))
        return;
    for (int i = 0; i < iface->childCount(); ++i)
        CollectUnnamed(iface->child(i), unnamed, depth + 1);
}

// Every editable field, check box, button, list and menu item of `window`, hidden ones
// included, that a screen reader would announce without a name. Empty when all are named.
inline QStringList UnnamedControls(QWidget *window)
{
    QStringList unnamed;
    CollectUnnamed(QAccessible::queryAccessibleInterface(window), &unnamed, 0);
    return unnamed;
}

inline QString AccessibleName(QWidget *widget)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Name) : QString();
}

inline QString AccessibleDescription(QWidget *widget)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Description) : QString();
}

// Whether Tab stops at `widget` inside `window` as things stand (shown, enabled, taking Tab).
inline bool TakesTab(QWidget *widget, QWidget *window)
{
    return widget != window && widget->window() == window && (widget->focusPolicy() & Qt::TabFocus)
           && widget->isEnabled() && widget->isVisibleTo(window) && !widget->focusProxy();
}

// The accessible names of the widgets that Tab visits, by the window's focus chain, from the
// first one after the window itself.
inline QStringList TabChain(QWidget *window)
{
    QStringList names;
    for (QWidget *w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (TakesTab(w, window))
            names.append(AccessibleName(w));
        if (names.size() > 200)
            break;
    }
    return names;
}

// Presses Tab (or Shift+Tab) `count` times in the shown and active `window`, starting from
// `first`, and gives the accessible names of the widgets that had the focus, `first` included.
inline QStringList TabWalk(QWidget *first, int count, bool backwards = false)
{
    QStringList names;
    first->setFocus(backwards ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    for (int i = 0; i <= count; ++i) {
        QWidget *focused = QApplication::focusWidget();
        if (!focused)
            break;
        names.append(AccessibleName(focused));
        if (i < count)
            QTest::keyClick(focused, Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
    }
    return names;
}

} // namespace accessibility_check
