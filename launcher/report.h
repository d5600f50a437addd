#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace launcher {

// One line a program sends (see the runtime's monitor for the format).
struct Report {
    enum Kind { Greeting, Begin, Event, Error } kind = Event;
    double ms = 0;        // since the program started
    QString control;
    int index = -1;       // -1 outside a control array
    QString event;
    QString handler;
    qint64 micros = 0;    // how long the handler ran
    QString message;      // an error's text; a greeting's program name
    qint64 pid = 0;       // a greeting's process id
};

// Longer lines are not reports; they are dropped unread.
inline constexpr qsizetype kMaxReportBytes = 1024;

// The report in one line (without its line end), or nothing if malformed.
// Free texts come back with control and direction characters made visible.
std::optional<Report> parseReport(const QByteArray& line);

// The text with every control, format and direction character shown as
// <U+XXXX>, so that nothing a program sends can reverse or hide a row.
QString visibleText(const QString& text);

} // namespace launcher
