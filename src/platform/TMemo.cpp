/*
 * Shows FLines in the editor, rewriting the whole text after each change.
 */
#include "platform/TMemo.h"

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent), Lines(&FLines) {
    FLines.OnChange = [this] { setPlainText(FLines.Lines().join(u'\n')); };
}
