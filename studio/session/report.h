#pragma once

// The studio's reading of the channel's records (forms/channel.h), in the
// toolkit's types: the parsing itself is the channel's own.

#include "base/kinds.h"
#include "base/visible_text.h"

#include <forms/channel.h>

#include <QByteArray>
#include <QString>

#include <optional>

namespace studio {

// One line a program sends.
struct Report {
    // Control (F): the form has this control; Loaded (L), Unloaded (U): a
    // control-array element came or went; Property (P): a value of the
    // control inspected; State (S): the program is held or runs.
    enum Kind { Greeting, Begin, Event, Error, Control, Loaded, Unloaded, Property, State } kind = Event;
    double ms = 0;        // since the program started
    QString control;
    int index = -1;       // -1 outside a control array
    QString event;
    QString handler;
    qint64 micros = 0;    // how long the handler ran
    QString message;      // an error's text; a greeting's program name
    qint64 pid = 0;       // a greeting's process id
    QString controlKind;  // F, L: the runtime's kind name (Form, CommandButton, ...)
    QString property;     // P: the property's name
    ValueType type = ValueType::Number; // P
    QString value;        // P: the value as text (True, 0x00BBGGRR, 1200, the text, a picture's name)
    int pixels = 0;       // P: the whole pixels a Position or Twips lands on
    bool hasPixels = false;
    bool paused = false;  // S
};

// The control kinds a form can report (the runtime's), and the value types, by their names.
bool isControlKind(const QByteArray& name);
std::optional<ValueType> valueTypeNamed(const QByteArray& name);

// Longer lines are not reports; they are dropped unread.
inline constexpr qsizetype kMaxReportBytes = qsizetype(forms::channel::kMaxReportBytes);

// The report in one line (without its line end), or nothing if malformed:
// not a record by the channel's grammar, a kind the runtime does not have,
// the form in an array or loaded, a greeting of a blank name.
// Free texts come back with control and direction characters made visible.
std::optional<Report> parseReport(const QByteArray& line);

// A command as the program reads it, without its line end (the server adds it).
QByteArray commandLine(forms::channel::Verb verb);
QByteArray inspectLine(const QString& control, int index);

} // namespace studio
