#include "Platform/ScreenCursor.h"
#include <QCursor>
#include <QGuiApplication>

namespace ScreenCursor {
void Set(Qt::CursorShape AShape)
{
    if (!qGuiApp)
        return;
    // Qt keeps a stack of override cursors; the program has a single value,
    // so the top of the stack is replaced rather than another one pushed.
    if (QGuiApplication::overrideCursor())
        QGuiApplication::changeOverrideCursor(QCursor(AShape));
    else
        QGuiApplication::setOverrideCursor(QCursor(AShape));
}

void SetDefault()
{
    if (!qGuiApp)
        return;
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

std::optional<Qt::CursorShape> Current()
{
    if (!qGuiApp)
        return std::nullopt;
    if (const QCursor* c = QGuiApplication::overrideCursor())
        return c->shape();
    return std::nullopt;
}
}
