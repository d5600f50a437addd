#include "designer/text_edits.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace studio {

QString applyEdits(const QString& text, const QList<TextEdit>& edits) {
    QString out;
    out.reserve(text.size());
    int at = 0;
    for (const TextEdit& e : edits) {
        out += QStringView(text).sliced(at, e.offset - at);
        out += e.text;
        at = e.end();
    }
    out += QStringView(text).sliced(at);
    return out;
}

QList<TextEdit> inverseEdits(const QString& before, const QList<TextEdit>& edits) {
    QList<TextEdit> back;
    int shift = 0; // how far the changed text has moved by the edits before
    for (const TextEdit& e : edits) {
        back.append({e.offset + shift, int(e.text.size()), before.mid(e.offset, e.length)});
        shift += int(e.text.size()) - e.length;
    }
    return back;
}

namespace {

// Offsets of each line's start, and one past the last: lines keep their '\n'.
std::vector<int> lineStarts(const QString& s) {
    std::vector<int> starts{0};
    for (int i = 0; i < s.size(); ++i)
        if (s[i] == u'\n')
            starts.push_back(i + 1);
    if (starts.back() != s.size())
        starts.push_back(int(s.size()));
    return starts;
}

// Beyond this many differing lines one edit covers them all.
constexpr int kMostSteps = 600;

struct Hunk {
    int a0, a1, b0, b1; // old lines [a0, a1) become new lines [b0, b1)
};

// The differing runs between two sequences of line ids (Myers' greedy
// shortest edit script), or nothing when they differ in more than kMostSteps.
bool shortestScript(const std::vector<int>& a, const std::vector<int>& b, std::vector<Hunk>& hunks) {
    const int n = int(a.size()), m = int(b.size());
    const int most = std::min(n + m, kMostSteps);
    std::vector<std::vector<int>> trace; // trace[d][k + d]: the furthest x on diagonal k after d steps
    std::vector<int> v(2 * most + 3, 0);
    const int o = most + 1;
    int found = -1;
    for (int d = 0; d <= most && found < 0; ++d) {
        for (int k = -d; k <= d; k += 2) {
            int x = (k == -d || (k != d && v[o + k - 1] < v[o + k + 1])) ? v[o + k + 1] : v[o + k - 1] + 1;
            int y = x - k;
            while (x < n && y < m && a[x] == b[y]) {
                ++x;
                ++y;
            }
            v[o + k] = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
        trace.emplace_back(v.begin() + o - d, v.begin() + o + d + 1);
    }
    if (found < 0)
        return false;
    // Back from the end: each step is one line taken out of a or put in from b.
    std::vector<std::pair<int, int>> steps; // (x, y) before each step, last step first
    std::vector<bool> insertion;
    int x = n, y = m;
    for (int d = found; d > 0; --d) {
        const std::vector<int>& prev = trace[d - 1];
        const int k = x - y;
        auto at = [&](int kk) { return prev[kk + d - 1]; };
        const bool down = k == -d || (k != d && at(k - 1) < at(k + 1));
        const int pk = down ? k + 1 : k - 1;
        const int px = at(pk), py = px - pk;
        // The snake after the step runs from the step's end to (x, y).
        steps.push_back({px, py});
        insertion.push_back(down);
        x = px;
        y = py;
    }
    // Forward: join neighbouring steps into runs.
    for (int i = int(steps.size()) - 1; i >= 0; --i) {
        const auto [sx, sy] = steps[size_t(i)];
        const int ex = insertion[size_t(i)] ? sx : sx + 1;
        const int ey = insertion[size_t(i)] ? sy + 1 : sy;
        if (!hunks.empty() && hunks.back().a1 == sx && hunks.back().b1 == sy) {
            hunks.back().a1 = ex;
            hunks.back().b1 = ey;
        } else {
            hunks.push_back({sx, ex, sy, ey});
        }
    }
    return true;
}

// The edit trimmed to the characters that differ at its two ends.
TextEdit trimmed(const QString& before, int from, int to, QString text) {
    int head = 0;
    while (from + head < to && head < text.size() && before[from + head] == text[head])
        ++head;
    int tail = 0;
    while (to - tail > from + head && text.size() - tail > head && before[to - 1 - tail] == text[text.size() - 1 - tail])
        ++tail;
    return {from + head, to - tail - from - head, text.mid(head, text.size() - head - tail)};
}

} // namespace

QList<TextEdit> editsBetween(const QString& before, const QString& after) {
    QList<TextEdit> edits;
    if (before == after)
        return edits;
    const std::vector<int> sa = lineStarts(before), sb = lineStarts(after);
    const int na = int(sa.size()) - 1, nb = int(sb.size()) - 1;
    auto lineA = [&](int i) { return QStringView(before).sliced(sa[size_t(i)], sa[size_t(i) + 1] - sa[size_t(i)]); };
    auto lineB = [&](int i) { return QStringView(after).sliced(sb[size_t(i)], sb[size_t(i) + 1] - sb[size_t(i)]); };
    // Lines both share at the start and the end stay out of the script.
    int head = 0;
    while (head < na && head < nb && lineA(head) == lineB(head))
        ++head;
    int tail = 0;
    while (tail < na - head && tail < nb - head && lineA(na - 1 - tail) == lineB(nb - 1 - tail))
        ++tail;
    QHash<QStringView, int> ids;
    auto idOf = [&](QStringView line) {
        auto it = ids.find(line);
        if (it == ids.end())
            it = ids.insert(line, int(ids.size()));
        return it.value();
    };
    std::vector<int> a, b;
    for (int i = head; i < na - tail; ++i)
        a.push_back(idOf(lineA(i)));
    for (int i = head; i < nb - tail; ++i)
        b.push_back(idOf(lineB(i)));
    std::vector<Hunk> hunks;
    if (!shortestScript(a, b, hunks))
        hunks = {{0, int(a.size()), 0, int(b.size())}};
    for (const Hunk& h : hunks) {
        const int from = sa[size_t(head + h.a0)], to = sa[size_t(head + h.a1)];
        const QString text = after.mid(sb[size_t(head + h.b0)], sb[size_t(head + h.b1)] - sb[size_t(head + h.b0)]);
        edits.append(trimmed(before, from, to, text));
    }
    return edits;
}

} // namespace studio
