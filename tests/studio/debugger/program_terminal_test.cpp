// The program's own terminal: what it writes arrives in order, a flood
// costs a bounded amount and says how much went, long lines are cut
// between characters, and what is typed reaches the program.
#include "debugger/program_terminal.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using studio::ProgramTerminal;

namespace {

bool waitFor(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The program's side: the terminal's device opened as a program would.
struct ProgramSide {
    int fd = -1;
    explicit ProgramSide(const QString& device) { fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY); }
    ~ProgramSide() {
        if (fd >= 0)
            ::close(fd);
    }
    void write(const QByteArray& bytes) const {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0)
                return;
            done += n;
        }
    }
};

struct Received {
    QStringList lines;
    qint64 dropped = 0;
    int batches = 0;
    int largestBatch = 0;
};

void collect(ProgramTerminal& t, Received& r) {
    t.onLines = [&r](const QStringList& lines, qint64 dropped) {
        r.lines += lines;
        r.dropped += dropped;
        ++r.batches;
        r.largestBatch = std::max(r.largestBatch, int(lines.size()));
    };
}

TEST(ProgramTerminal, OutputArrivesInOrderWithLineEndsAsWritten) {
    ProgramTerminal t;
    ASSERT_TRUE(t.open()) << t.error().toStdString();
    Received r;
    collect(t, r);
    ProgramSide program(t.device());
    ASSERT_GE(program.fd, 0);
    program.write("第一行\nsecond line\n");
    program.write("third, from standard error\r\n");
    ASSERT_TRUE(waitFor([&] { return r.lines.size() >= 3; }));
    EXPECT_EQ(r.lines, (QStringList{"第一行", "second line", "third, from standard error"}));
    EXPECT_EQ(r.dropped, 0);
    EXPECT_EQ(t.lines(), r.lines);
}

TEST(ProgramTerminal, ALineWithoutItsEndIsDeliveredAfterAWhile) {
    ProgramTerminal t({.lines = 100, .lineBytes = 4096, .batchMs = 10, .partialMs = 50});
    ASSERT_TRUE(t.open());
    Received r;
    collect(t, r);
    ProgramSide program(t.device());
    program.write("输入数字：");
    ASSERT_TRUE(waitFor([&] { return !r.lines.isEmpty(); }));
    EXPECT_EQ(r.lines, QStringList{"输入数字："});
}

TEST(ProgramTerminal, ALongLineIsCutBetweenCharacters) {
    ProgramTerminal t({.lines = 100, .lineBytes = 100, .batchMs = 10, .partialMs = 50});
    ASSERT_TRUE(t.open());
    Received r;
    collect(t, r);
    ProgramSide program(t.device());
    // 3-byte characters: 100 bytes is not a whole number of them.
    const QString line = QString(150, QChar(0x8ba1));
    program.write(line.toUtf8() + "\n");
    ASSERT_TRUE(waitFor([&] { return r.lines.join(QString()).size() >= 150; }));
    EXPECT_EQ(r.lines.join(QString()), line);
    for (const QString& piece : r.lines) {
        EXPECT_LE(piece.toUtf8().size(), 100);
        EXPECT_FALSE(piece.contains(QChar::ReplacementCharacter));
    }
}

TEST(ProgramTerminal, AFloodCostsABoundedAmountAndSaysWhatWent) {
    // No line is given before its end here, however slowly it comes.
    ProgramTerminal t({.lines = 500, .lineBytes = 4096, .batchMs = 40, .partialMs = 600000});
    ASSERT_TRUE(t.open());
    Received r;
    collect(t, r);
    ProgramSide program(t.device());
    constexpr int kLines = 200000;
    // Written from a child, as fast as it can, while this side reads.
    const pid_t writer = fork();
    if (writer == 0) {
        QByteArray block;
        for (int i = 0; i < kLines; ++i)
            block += "line " + QByteArray::number(i) + '\n';
        program.write(block);
        ::_exit(0);
    }
    ASSERT_TRUE(waitFor([&] { return t.totalLines() >= kLines; }, 60000));
    t.flush();
    int status = 0;
    ::waitpid(writer, &status, 0);
    EXPECT_EQ(t.totalLines(), kLines);
    EXPECT_LE(int(t.lines().size()), 500);
    EXPECT_LE(r.largestBatch, 500);
    EXPECT_EQ(r.lines.size() + r.dropped, kLines);
    EXPECT_EQ(t.droppedLines(), r.dropped);
    EXPECT_GT(r.dropped, 0);
    // What arrived is in order, and the last lines are there.
    EXPECT_EQ(r.lines.last(), QStringLiteral("line %1").arg(kLines - 1));
    int previous = -1;
    for (const QString& l : r.lines) {
        const int n = l.mid(5).toInt();
        ASSERT_GT(n, previous);
        previous = n;
    }
}

TEST(ProgramTerminal, WhatIsTypedReachesTheProgramUnechoed) {
    ProgramTerminal t;
    ASSERT_TRUE(t.open());
    Received r;
    collect(t, r);
    ProgramSide program(t.device());
    ::fcntl(program.fd, F_SETFL, ::fcntl(program.fd, F_GETFL) | O_NONBLOCK);
    ASSERT_TRUE(t.write("click cmdGo\n"));
    char buffer[64] = {};
    QByteArray got;
    ASSERT_TRUE(waitFor([&] {
        const ssize_t n = ::read(program.fd, buffer, sizeof buffer);
        if (n > 0)
            got.append(buffer, n);
        return got.contains('\n');
    }));
    EXPECT_EQ(got, "click cmdGo\n");
    t.flush();
    EXPECT_TRUE(r.lines.isEmpty());  // no echo of it among the program's output
}

}  // namespace
