#pragma once
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <functional>

// Answers the program's modal message boxes as a scripted operator would. A timer that keeps running
// inside every modal loop finds each new box, checks it against the next expected step and answers it.
// A box that does not match, or one that comes when no step is left, is a failure; so is a step that
// never came. Steps of kind Do run a function when no box is open (say, a click on a button).
class MessageBoxScript : public QObject {
    Q_OBJECT
public:
    explicit MessageBoxScript(QObject* parent = nullptr);
    ~MessageBoxScript() override;

    // Expect a box with exactly this title and text, icon and buttons, and answer it. whileOpen runs
    // with the box still open, to look at the program's state; it must not open a box itself.
    MessageBoxScript& Expect(const QString& title, const QString& text, QMessageBox::Icon icon,
                             QMessageBox::StandardButtons buttons, QMessageBox::StandardButton answer,
                             std::function<void(QMessageBox*)> whileOpen = {});
    // The same, with the text matched by a pattern.
    MessageBoxScript& ExpectMatch(const QString& title, const QRegularExpression& text,
                                  QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
                                  QMessageBox::StandardButton answer,
                                  std::function<void(QMessageBox*)> whileOpen = {});
    // Runs once no box is open any more, from the event loop of that moment.
    MessageBoxScript& Do(std::function<void()> action);

    // Gives up after this long: records a failure and asks the program to end.
    void SetTimeout(int milliseconds) { FTimeoutMs = milliseconds; }

    bool Done() const { return FNext >= FSteps.size(); }
    QStringList Failures() const;
    // Every box seen, as "title | text", in order.
    const QStringList& Seen() const { return FSeen; }

    // Convenience answers.
    static constexpr QMessageBox::StandardButtons OkOnly = QMessageBox::Ok;
    static constexpr QMessageBox::StandardButtons YesNo = QMessageBox::Yes | QMessageBox::No;

private:
    struct Step {
        bool IsAction = false;
        QString Title;
        QString Text;
        QRegularExpression Pattern;
        bool UsePattern = false;
        QMessageBox::Icon Icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons Buttons;
        QMessageBox::StandardButton Answer = QMessageBox::Ok;
        std::function<void(QMessageBox*)> WhileOpen;
        std::function<void()> Action;
    };
    void Poll();
    void Answer(QMessageBox* box, QMessageBox::StandardButton button);
    void GiveUp(const QString& why);

    QList<Step> FSteps;
    qsizetype FNext = 0;
    QTimer FPoll;
    QSet<QMessageBox*> FHandled;
    QStringList FFailures;
    QStringList FSeen;
    bool FActionPending = false;
    int FTimeoutMs = 60000;
    qint64 FStarted = 0;
};
