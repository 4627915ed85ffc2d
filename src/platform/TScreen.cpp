#include "platform/TScreen.h"

#include <QCursor>
#include <QGuiApplication>

namespace {
TScreen TheScreen;
}
TScreen* Screen = &TheScreen;

void TScreen::SetCursor(TCursor cursor) {
    if (cursor == FCursor) return;
    // Qt keeps a stack of override cursors; this object is one value, so at most one entry is ours.
    if (FCursor != crDefault) QGuiApplication::restoreOverrideCursor();
    FCursor = cursor;
    if (cursor == crHourGlass) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    if (cursor == crSQLWait) QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
}
