#pragma once

// Who a report, a row, a status line or a command belongs to: one program
// can run twice at once, and a run never mixes the two starts up.

#include "programs/program_key.h"

#include <QString>

namespace studio {

// One start of a program from the studio.
struct Run {
    quint64 id = 0;  // never the same for two starts
    qint64 pid = 0;
    QString program; // the name it reports under: its executable's name as started
    ProgramKey key;  // the program of the list it is a start of; null when none is
};

} // namespace studio
