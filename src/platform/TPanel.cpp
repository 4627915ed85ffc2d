/*
 * Sets up a label as a raised panel with centred text.
 */
#include "platform/TPanel.h"

TPanel::TPanel(QWidget* parent) : QLabel(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
}
