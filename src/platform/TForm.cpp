/*
 * Adds one-time activation, a close question and Enter-key handling to a plain Qt window. Window
 * activation and a timer started by the first show both lead to RaiseActivate, where FActivated
 * lets a single OnActivate through. Signals are emitted inside Application->Guard.
 */
#include "platform/TForm.h"

#include "platform/TApplication.h"
#include "platform/TButton.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QTimer>

TForm::TForm(QWidget* parent) : QWidget(parent) {}

bool TForm::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) RaiseActivate();
    return QWidget::event(e);
}

void TForm::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (FShown) return;
    FShown = true;
    activateWindow();
    // Without a window manager the activation never arrives: raise it ourselves shortly after.
    QTimer::singleShot(100, this, [this] {
        // By now the window may have been closed or minimized, and then it doesn't count as
        // activated.
        if (isVisible() && !isMinimized()) RaiseActivate();
    });
}

void TForm::RaiseActivate() {
    if (FActivated) return;
    // Set before the signal, so a handler that activates the window again cannot run OnActivate
    // twice.
    FActivated = true;
    Application->Guard([this] { emit OnActivate(this); });
}

void TForm::closeEvent(QCloseEvent* e) {
    TCloseAction action = caHide;
    // Cleared only after the OnClose handlers return, so one cut short by an exception counts as a
    // refusal.
    bool failed = true;
    Application->Guard([&] {
        emit OnClose(this, action);
        failed = false;
    });
    if (failed || action == caNone) {
        e->ignore();
        return;
    }
    e->accept();
    if (Application->MainForm == this) Application->Terminate();
}

void TForm::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Enter presses the focused button, or else the default button.
        auto* focused = qobject_cast<TButton*>(focusWidget());
        TButton* target = focused;
        if (!target)
            for (TButton* b : findChildren<TButton*>())
                if (b->isDefault() && b->isEnabled() && b->isVisible()) target = b;
        if (target) {
            target->click();
            return;
        }
    }
    QWidget::keyPressEvent(e);
}
