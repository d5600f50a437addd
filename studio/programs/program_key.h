#pragma once

// Which program of the list something belongs to. Names are for the eye:
// two programs can show under one name; a key never mixes them up.

#include <QHashFunctions>
#include <QMetaType>
#include <QString>

namespace studio {

// A program of the list: a built-in one by its place in the catalogue, or
// one of one's own by its folder's name.
struct ProgramKey {
    int entry = -1; // the catalogue's index; -1 for one of one's own
    QString own;    // one's own program's name; empty for a built-in one

    static ProgramKey builtIn(int entry) { return {entry, QString()}; }
    static ProgramKey ownProgram(const QString& name) { return {-1, name}; }
    bool isNull() const { return entry < 0 && own.isEmpty(); }
    friend bool operator==(const ProgramKey&, const ProgramKey&) = default;
};

inline size_t qHash(const ProgramKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.entry, key.own);
}

} // namespace studio

Q_DECLARE_METATYPE(studio::ProgramKey)
