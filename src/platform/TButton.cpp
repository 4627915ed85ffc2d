/*
 * Forwards Qt's click as OnClick inside Application's guard, and breaks the caption into lines
 * that fit the button. The setters and resizes go through Relayout, which rebuilds the text from
 * FCaption.
 */
#include "platform/TButton.h"

#include "platform/TApplication.h"

#include <QResizeEvent>

namespace {
// A wrapped caption keeps clear of the button's frame and focus rectangle: 4 pixels on either side.
constexpr int CaptionMargin = 4;
} // namespace

TButton::TButton(QWidget* parent) : QPushButton(parent) {
    connect(this, &QPushButton::clicked, this,
            [this] { Application->Guard([this] { emit OnClick(this); }); });
}

void TButton::setCaption(const QString& caption) {
    FCaption = caption;
    Relayout();
}

void TButton::setWordWrap(bool wrap) {
    FWordWrap = wrap;
    Relayout();
}

void TButton::resizeEvent(QResizeEvent* e) {
    QPushButton::resizeEvent(e);
    Relayout();
}

void TButton::Relayout() {
    if (!FWordWrap) {
        setText(FCaption);
        return;
    }
    const int room = width() - 2 * CaptionMargin;
    const QFontMetrics fm(font());
    QStringList lines;
    for (const QString& word : FCaption.split(u' ', Qt::SkipEmptyParts)) {
        // With a width of 100 the room is 92: a word joins the line only if both together measure
        // at most 92. A wider word gets its own line, uncut.
        if (!lines.isEmpty() && fm.horizontalAdvance(lines.back() + u' ' + word) <= room)
            lines.back() += u' ' + word;
        else
            lines.append(word);
    }
    setText(lines.join(u'\n'));
}
