/*
 * Dump turns query results into text lines through the registry's own connection, and Renumbered
 * predicts a later dump by editing those lines, without touching a database. The two share one
 * line format, a table name, a colon and cells joined by " | ", so a change to the format or the
 * column order in one must be matched in the other.
 */
#include "support/RegistryDump.h"

#include <QDateTime>

namespace {
QString Cell(const QVariant& v) {
    if (v.isNull()) return QStringLiteral("NULL");
    // Date-times get a fixed form with milliseconds; a savedate that the driver returns as text
    // keeps the text as it stands.
    if (v.metaType() == QMetaType::fromType<QDateTime>())
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return v.toString();
}

} // namespace

QStringList Dump(Registry& reg) {
    QStringList out;
    const QString iktato =
        reg.GetSchema() == Schema::Combined
            ? QStringLiteral("SELECT id, savedate, iktatoszam, alszam, fr_id FROM iktato ORDER BY id")
            : QStringLiteral("SELECT id, savedate, ikt_ev, ikt_sorszam, ikt_alszam, fr_id FROM iktato "
                             "ORDER BY id");
    const auto rows = [&](const QString& name, const QString& sql) {
        for (const QVariantList& row : reg.Rows(sql)) {
            QStringList cells;
            for (const QVariant& v : row)
                cells << Cell(v);
            out << name + QStringLiteral(": ") + cells.join(QStringLiteral(" | "));
        }
    };
    rows(QStringLiteral("iktato"), iktato);
    rows(QStringLiteral("franking"), QStringLiteral("SELECT id, iktato FROM franking ORDER BY id"));
    switch (reg.Kind()) {
    case DbKind::Firebird:
    case DbKind::FirebirdServer:
        // The count comes first because selecting from a missing generator would be a refused
        // statement and fail the test. The name is in upper case, as Firebird stores unquoted
        // names.
        if (reg.Value("SELECT COUNT(*) FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = 'GEN_ID_IKT_SORSZAM'")
                .toInt())
            rows(QStringLiteral("generator"),
                 QStringLiteral("SELECT GEN_ID(gen_id_ikt_sorszam, 0) FROM RDB$DATABASE"));
        else
            out << QStringLiteral("generator: none");
        break;
    case DbKind::PostgreSQL:
        if (reg.Value("SELECT COUNT(*) FROM pg_class WHERE relname = 'seq_ikt_sorszam' AND relkind = 'S'")
                .toInt())
            rows(QStringLiteral("sequence"),
                 QStringLiteral("SELECT last_value, CASE WHEN is_called THEN 'called' ELSE 'not called' END "
                                "FROM seq_ikt_sorszam"));
        else
            out << QStringLiteral("sequence: none");
        break;
    case DbKind::SQLite:
        break;
    }
    rows(QStringLiteral("sequences"), QStringLiteral("SELECT seq, sequence_id FROM sequences ORDER BY seq"));
    return out;
}

QStringList Renumbered(QStringList dump, Schema schema, int year,
                       const QList<std::pair<qint64, qint64>>& entries, int count) {
    const int y = year;
    int serial = 1;
    for (const auto& [id, frId] : entries) {
        for (QString& line : dump) {
            // The first colon ends the table name; later ones belong to the time in savedate.
            QStringList cells = line.mid(line.indexOf(u':') + 2).split(QStringLiteral(" | "));
            const QString table = line.left(line.indexOf(u':'));
            if (table == QStringLiteral("iktato") && cells.at(0) == QString::number(id)) {
                // Only the number cells change, the sub-number stays: with year 2026 and serial 1,
                // combined "2025/17 | 1" becomes "2026/1 | 1", and split "2025 | 17 | 1" becomes
                // "2026 | 1 | 1".
                if (schema == Schema::Combined) {
                    cells[2] = QStringLiteral("%1/%2").arg(y).arg(serial);
                } else {
                    cells[2] = QString::number(y);
                    cells[3] = QString::number(serial);
                }
            } else if (table == QStringLiteral("franking") && cells.at(0) == QString::number(frId)) {
                cells[1] = QStringLiteral("%1/%2").arg(y).arg(serial);
            } else {
                continue;
            }
            line = table + QStringLiteral(": ") + cells.join(QStringLiteral(" | "));
        }
        // The serial advances even when the pair matched no line, so a pair of -1 in second place
        // still uses up number 2.
        ++serial;
    }
    if (schema == Schema::Split)
        for (QString& line : dump) {
            if (line.startsWith(QStringLiteral("generator: ")) && line != QStringLiteral("generator: none"))
                line = QStringLiteral("generator: %1").arg(count);
            // A generator holds the last number given, but an uncalled sequence holds the next
            // one: a count of 3 gives "generator: 3" and "sequence: 4 | not called".
            if (line.startsWith(QStringLiteral("sequence: ")) && line != QStringLiteral("sequence: none"))
                line = QStringLiteral("sequence: %1 | not called").arg(count + 1);
        }
    return dump;
}
