// The program's own texts that the tests expect to see: the window's title and the boxes' texts.
#pragma once

#include <QString>

inline const QString kTitle = QStringLiteral("Nemor Razizi Trasvold");
// The titles of the program's own boxes: notices and questions, errors.
inline const QString kNoticeTitle = QStringLiteral("Figyelem");
inline const QString kErrorTitle = QStringLiteral("Hiba");
inline const QString kConfirm = QStringLiteral("Biztosan módosítsam az évet és újrakezdjem a főszámot?");
inline const QString kReview = QStringLiteral("Véglegesítsem a módosításokat?");
inline const QString kNoEntry =
    QStringLiteral("Rögzítsen legalább egy levelet az iktatóban, hogy megkaphassa az ÚJÉVI iktatószámot!");
// The box after the review question, as the run was committed or withdrawn: title and text.
inline const QString kCommittedTitle = QStringLiteral("Siker");
inline const QString kCommitted = QStringLiteral("Az trasvold átvezetve!");
inline const QString kWithdrawnTitle = QStringLiteral("Vissavonás");
inline const QString kWithdrawn = QStringLiteral("Az trasvold visszavonva!");
// The box shows the line as the program builds it, with the CR of its line end.
inline const QString kOpenFailed = QStringLiteral("Az adatbázis megnyitása sikertelen!\r");
inline const QString kNoIni = QStringLiteral("Kérem másolja be a programot a NemorSQL rendszer könyvtárába!");

// The count box's text after a listing of n entries.
inline QString CountText(int n) {
    return QStringLiteral("Az idei évben rögzített darabszám: %1").arg(n);
}
