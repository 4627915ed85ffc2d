/*
 * Answers message boxes from inside the program's own event loop, following a list of steps queued
 * by Expect, ExpectMatch and Do. A 5 ms timer calls Poll, which takes the steps in order through
 * FNext: a newly seen box is checked against the current step and answered, and an action is
 * started when no new box is showing. Mismatches are collected and do not stop the run, so the
 * test has to read Failures afterwards.
 */
#include "support/MessageBoxScript.h"

#include "platform/TApplication.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QPointer>

MessageBoxScript::MessageBoxScript(QObject* parent) : QObject(parent) {
    FStarted = QDateTime::currentMSecsSinceEpoch();
    FPoll.setInterval(5);
    connect(&FPoll, &QTimer::timeout, this, &MessageBoxScript::Poll);
    FPoll.start();
}

MessageBoxScript::~MessageBoxScript() = default;

MessageBoxScript& MessageBoxScript::Expect(const QString& title, const QString& text, QMessageBox::Icon icon,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton answer,
                                           std::function<void(QMessageBox*)> whileOpen) {
    Step s;
    s.Title = title;
    s.Text = text;
    s.Icon = icon;
    s.Buttons = buttons;
    s.Answer = answer;
    s.WhileOpen = std::move(whileOpen);
    FSteps.append(std::move(s));
    return *this;
}

MessageBoxScript& MessageBoxScript::ExpectMatch(const QString& title, const QRegularExpression& text,
                                                QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton answer,
                                                std::function<void(QMessageBox*)> whileOpen) {
    Expect(title, QString(), icon, buttons, answer, std::move(whileOpen));
    // Expect has just appended the step, so back() is that one; its empty text is not compared
    // once UsePattern is set.
    FSteps.back().Pattern = text;
    FSteps.back().UsePattern = true;
    return *this;
}

MessageBoxScript& MessageBoxScript::Do(std::function<void()> action) {
    Step s;
    s.IsAction = true;
    s.Action = std::move(action);
    FSteps.append(std::move(s));
    return *this;
}

QStringList MessageBoxScript::Failures() const {
    QStringList all = FFailures;
    // FNext is the index of the first step not yet taken: with 3 steps and FNext at 1, steps 2 and
    // 3 are reported.
    for (qsizetype i = FNext; i < FSteps.size(); ++i) {
        const Step& s = FSteps.at(i);
        all.append(s.IsAction ? QStringLiteral("step %1 (an action) never ran").arg(i + 1)
                              : QStringLiteral("step %1: the box \"%2\" | \"%3\" never came")
                                    .arg(i + 1)
                                    .arg(s.Title, s.UsePattern ? s.Pattern.pattern() : s.Text));
    }
    return all;
}

void MessageBoxScript::GiveUp(const QString& why) {
    FFailures.append(why);
    // Stopped first, so that no later poll gives up a second time.
    FPoll.stop();
    // Close whatever is open and end the program, so that the test does not hang.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            box->done(QMessageBox::Cancel);
    if (Application) Application->Terminate();
}

void MessageBoxScript::Answer(QMessageBox* box, QMessageBox::StandardButton button) {
    // done() covers a box that lacks the wanted button, so that it closes all the same and the
    // program is not left waiting.
    if (QAbstractButton* b = box->button(button))
        b->click();
    else
        box->done(button);
}

void MessageBoxScript::Poll() {
    if (QDateTime::currentMSecsSinceEpoch() - FStarted > FTimeoutMs) {
        GiveUp(
            QStringLiteral("timed out after %1 ms; boxes seen: %2").arg(FTimeoutMs).arg(FSeen.join(" / ")));
        return;
    }
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box)
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible() && !FHandled.contains(b))
                box = b;
    // A box stays open while its WhileOpen runs, and polls go on meanwhile; skipping it here keeps
    // it from being matched against a second step.
    if (box && (FHandled.contains(box) || !box->isVisible())) box = nullptr;

    if (!box) {
        if (FNext < FSteps.size() && FSteps.at(FNext).IsAction && !FActionPending) {
            FActionPending = true;
            auto action = FSteps.at(FNext).Action;
            ++FNext;
            // Run outside this timer's slot, so that the poll keeps firing inside any box it opens.
            QTimer::singleShot(0, this, [this, action] {
                // Cleared before the action runs, since the action may block in a box. The steps
                // after it can then go on, even another action.
                FActionPending = false;
                action();
            });
        }
        return;
    }
    FHandled.insert(box);
    // Removed on destruction because a later box may get the same address and would pass for
    // handled.
    connect(box, &QObject::destroyed, this, [this, box] { FHandled.remove(box); });
    const QString seen = box->windowTitle() + QStringLiteral(" | ") + box->text();
    FSeen.append(seen);
    if (FNext >= FSteps.size() || FSteps.at(FNext).IsAction) {
        FFailures.append(QStringLiteral("unexpected box: %1").arg(seen));
        Answer(box, box->standardButtons() & QMessageBox::No ? QMessageBox::No : QMessageBox::Ok);
        return;
    }
    // A copy, with FNext already moved on, because WhileOpen can run the event loop and so enter
    // Poll again. FNext is now also this step's number counted from 1, as the failure text needs.
    const Step step = FSteps.at(FNext++);
    QStringList wrong;
    if (box->windowTitle() != step.Title) wrong << QStringLiteral("title \"%1\"").arg(box->windowTitle());
    const bool textOk =
        step.UsePattern ? step.Pattern.match(box->text()).hasMatch() : box->text() == step.Text;
    if (!textOk) wrong << QStringLiteral("text \"%1\"").arg(box->text());
    if (box->icon() != step.Icon) wrong << QStringLiteral("icon %1").arg(int(box->icon()));
    if (box->standardButtons() != step.Buttons)
        wrong << QStringLiteral("buttons %1").arg(int(box->standardButtons()));
    if (!wrong.isEmpty())
        FFailures.append(
            QStringLiteral("step %1 expected \"%2\" | \"%3\", got %4")
                .arg(FNext)
                .arg(step.Title, step.UsePattern ? step.Pattern.pattern() : step.Text, wrong.join(", ")));
    if (step.WhileOpen) step.WhileOpen(box);
    // The answer is given even after a mismatch, so the program goes on and later steps are
    // checked too.
    Answer(box, step.Answer);
}
