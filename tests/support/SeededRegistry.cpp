/*
 * Build creates the database, writes the nemor.ini for it, sets the counters and then adds the
 * entries with their franking rows, stopping with false at the first step that fails.
 */
#include "support/SeededRegistry.h"

#include "support/TestHelpers.h"

namespace {
const SaveClock Saved{QTime(10, 15)};
} // namespace

bool SeededRegistry::Build(DbKind kind, Schema schema, const RegistryOptions& options, Seed seed,
                           Registry::Location where) {
    FReg = Registry::Create(kind, schema, FFolder.Path(), options, where);
    if (!FReg) return false;
    FFolder.WriteIni(FReg->NemorIni());
    Registry& r = *FReg;
    if (!r.SetSequencesRow(kCounterBefore, where)) return false;
    if (r.IsFirebird() && !r.SetGenerator(kCounterBefore, where)) return false;
    // RestartSequence takes the next value, not the last one: 42 here matches 41 in the generator
    // and the sequences row.
    if (kind == DbKind::PostgreSQL && !r.RestartSequence(kCounterBefore + 1, where)) return false;
    if (seed == Seed::NoEntries) return true;

    const int p = LastYear(), y = ThisYear();
    // The seed only swaps the dates of 5 and 12: in id order they are 1 January and 3 March,
    // against it the reverse, with 8 on 2 February between them.
    const bool inIdOrder = seed == Seed::SavedInIdOrder;
    // id, savedate, last year's serial, sub-number, fr_id
    const struct {
        qint64 id;
        QDateTime saved;
        int serial, sub;
        qint64 frId;
    } entries[] = {{3, Saved(p, 12, 31), 99, 1, 30},
                   {5, inIdOrder ? Saved(y, 1, 1) : Saved(y, 3, 3), 17, 1, 50},
                   {8, Saved(y, 2, 2), 18, 2, 80},
                   {12, inIdOrder ? Saved(y, 3, 3) : Saved(y, 1, 1), 19, 3, 120}};
    for (const auto& e : entries) {
        const bool added = schema == Schema::Combined
                               ? r.AddEntry(e.id, e.saved, QStringLiteral("%1/%2").arg(p).arg(e.serial),
                                            e.sub, e.frId, where)
                               : r.AddSplitEntry(e.id, e.saved, p, e.serial, e.sub, e.frId, where);
        if (!added) return false;
    }
    for (const auto& e : entries)
        if (!r.AddFranking(e.frId, QStringLiteral("%1/%2").arg(p).arg(e.serial), where)) return false;
    return true;
}
