/*
 * Checks how TQuery::ParsePlaceholders replaces named placeholders with question marks and reports
 * their names. Each table row holds a text, the server text expected from it and the names
 * expected in order of appearance, and Qt Test runs the check function once per row. A separate
 * test covers a caller that passes no list for the names.
 */
#include "platform/TQuery.h"

#include <QTest>

class tst_Placeholders : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void namesAreOptional();
};

void tst_Placeholders::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("serverText");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("listing date")
        << "SELECT savedate, iktatoszam, id FROM iktato WHERE savedate >= :1 ORDER BY savedate"
        << "SELECT savedate, iktatoszam, id FROM iktato WHERE savedate >= ? ORDER BY savedate"
        << QStringList{"1"};
    QTest::newRow("word name") << "WHERE a = :param1"
                               << "WHERE a = ?" << QStringList{"param1"};
    QTest::newRow("two in order") << "UPDATE iktato SET iktatoszam = :0 WHERE id = :1"
                                  << "UPDATE iktato SET iktatoszam = ? WHERE id = ?" << QStringList{"0", "1"};
    // A name is reported once for each appearance, not once per distinct name, so the list stays
    // in step with the question marks: two marks, two entries "x".
    QTest::newRow("same name twice") << "WHERE a = :x OR b = :x"
                                     << "WHERE a = ? OR b = ?" << QStringList{"x", "x"};
    QTest::newRow("ends at punctuation") << "VALUES (:a,:b);"
                                         << "VALUES (?,?);" << QStringList{"a", "b"};
    QTest::newRow("across lines") << "WHERE a = :x\nAND b = :y\r\n"
                                  << "WHERE a = ?\nAND b = ?\r\n"
                                  << QStringList{"x", "y"};
    // Letters outside ASCII belong to a name. A parser that took only a to z would find no name
    // behind this colon and leave the text as it was.
    QTest::newRow("accented name") << QString::fromUtf8("WHERE ev = :év") << "WHERE ev = ?"
                                   << QStringList{QString::fromUtf8("év")};
    QTest::newRow("none") << "SET GENERATOR gen_id_ikt_sorszam TO 5"
                          << "SET GENERATOR gen_id_ikt_sorszam TO 5" << QStringList{};
    QTest::newRow("colon in single-quoted literal") << "WHERE seq = 'a:b'"
                                                    << "WHERE seq = 'a:b'" << QStringList{};
    QTest::newRow("colon in double-quoted name") << "SELECT \"a:b\" FROM t"
                                                 << "SELECT \"a:b\" FROM t" << QStringList{};
    QTest::newRow("literal then placeholder") << "WHERE seq = 'a:b' AND id = :id"
                                              << "WHERE seq = 'a:b' AND id = ?" << QStringList{"id"};
    QTest::newRow("doubled quote inside literal") << "WHERE a = 'it''s :x'"
                                                  << "WHERE a = 'it''s :x'" << QStringList{};
    // The doubled quote keeps the literal open and the next single quote ends it, so the colon
    // after it counts again.
    QTest::newRow("doubled quote, then placeholder") << "WHERE a = 'it''s' AND b = :x"
                                                     << "WHERE a = 'it''s' AND b = ?" << QStringList{"x"};
    // Only the kind of quote that opened a literal ends it. If the double quote ended this one, :x
    // would be taken as a placeholder.
    QTest::newRow("other quote does not close") << "WHERE a = 'say \" :x' AND b = :y"
                                                << "WHERE a = 'say \" :x' AND b = ?" << QStringList{"y"};
    QTest::newRow("unterminated literal") << "WHERE a = 'x :y"
                                          << "WHERE a = 'x :y" << QStringList{};
    // The two colons are passed over as a pair. Taken singly, the second would start a placeholder
    // named "int".
    QTest::newRow("cast") << "SELECT x::int FROM t"
                          << "SELECT x::int FROM t" << QStringList{};
    // The name ends at the first colon of the cast, which then stays whole behind the question
    // mark.
    QTest::newRow("placeholder with cast") << "WHERE d >= :1::date"
                                           << "WHERE d >= ?::date" << QStringList{"1"};
    QTest::newRow("lone colon at the end") << "WHERE a = :"
                                           << "WHERE a = :" << QStringList{};
    QTest::newRow("colon before a blank") << "WHERE a = : b"
                                          << "WHERE a = : b" << QStringList{};
    QTest::newRow("empty") << ""
                           << "" << QStringList{};
}

void tst_Placeholders::parse() {
    QFETCH(QString, text);
    QFETCH(QString, serverText);
    QFETCH(QStringList, names);
    QStringList found;
    // The call also fills found, so the names can be compared only after it.
    QCOMPARE(TQuery::ParsePlaceholders(text, &found), serverText);
    QCOMPARE(found, names);
}

void tst_Placeholders::namesAreOptional() {
    QCOMPARE(TQuery::ParsePlaceholders("WHERE id = :1", nullptr), QStringLiteral("WHERE id = ?"));
}

QTEST_GUILESS_MAIN(tst_Placeholders)
#include "tst_Placeholders.moc"
