#pragma once
#include "support/Registry.h"

#include <QList>
#include <QStringList>
#include <utility>

// A registry's whole state as far as a renumbering run could change it: every row of iktato and
// franking, the generator (Firebird) or the sequence (PostgreSQL), and the `sequences` table, one line
// each, in a fixed order:
//   "iktato: 5 | 2026-01-01 10:15:00.000 | 2025 | 17 | 1 | 50"   (all columns, NULL as "NULL")
//   "franking: 50 | 2025/17", "generator: 41" or "generator: none",
//   "sequence: 42 | not called" or "sequence: none", "sequences: id_ikt_sorszam | 41"
// Compare a dump taken before a run with one taken after it.
QStringList Dump(Registry& reg);

// The dump after a committed run that gave these entries, as (id, fr_id) pairs in list order, the
// serial numbers 1, 2, ... with this year; split schema: and reset the counter for count entries.
// An id or fr_id that names no row (say -1 for a NULL) changes nothing.
QStringList Renumbered(QStringList dump, Schema schema, int year,
                       const QList<std::pair<qint64, qint64>>& entries, int count);
