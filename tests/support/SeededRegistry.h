// A registry of one kind and schema in a program folder of its own, seeded with the entries below, its
// nemor.ini pointing the program at it, and its counters at kCounterBefore.
//
// Entries: 3 from last year (not listed); 5, 8 and 12 of this year, with the sub-numbers 1, 1, 2, 3
// and last year's numbers 99, 17, 18, 19; franking rows 30, 50, 80 and 120 holding those numbers.
// Saved in the order of their ids, they are listed 5, 8, 12 in both schemas; saved against it, the
// combined listing turns them round while the split one (by id) does not.
#pragma once

#include "support/ProgramRun.h"
#include "support/Registry.h"

#include <memory>

class SeededRegistry {
public:
    // The last serial number handed out before a run, on every counter of the registry: the row
    // 'id_ikt_sorszam' of sequences, Firebird's generator, PostgreSQL's sequence (next value 42).
    static constexpr qint64 kCounterBefore = 41;
    enum class Seed { SavedInIdOrder, SavedAgainstIdOrder, NoEntries };

    bool Build(DbKind kind, Schema schema, const RegistryOptions& options = {},
               Seed seed = Seed::SavedInIdOrder, Registry::Location where = Registry::Location::current());
    Registry& Reg() { return *FReg; }
    const ProgramFolder& Folder() const { return FFolder; }

private:
    ProgramFolder FFolder;
    std::unique_ptr<Registry> FReg;
};
