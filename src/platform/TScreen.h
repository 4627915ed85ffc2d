#pragma once

// Cursor values as the platform numbers them.
enum TCursor : int { crDefault = 0, crHourGlass = -11, crSQLWait = -17 };

// The screen object: one cursor over all of the program's windows until it is set again.
class TScreen {
public:
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor cursor);

private:
    TCursor FCursor = crDefault;
};

extern TScreen* Screen;
