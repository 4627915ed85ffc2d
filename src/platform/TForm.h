#pragma once
#include <QWidget>

enum TCloseAction { caNone, caHide, caFree, caMinimize };

// A top-level window with the platform's activation and close events.
class TForm : public QWidget {
    Q_OBJECT
public:
    explicit TForm(QWidget* parent = nullptr);
    // The close question is always yes; OnClose runs, and the main window's close ends the program.
    void Close() { close(); }

signals:
    // The first time the window becomes the active window.
    void OnActivate(QObject* Sender);
    void OnClose(QObject* Sender, TCloseAction& Action);

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void RaiseActivate();
    bool FActivated = false;
    bool FShown = false;
};
