#pragma once

#include "editor/program_source.h"

#include <QStringView>

#include <vector>

namespace studio {

// The tokens of a lexed source that the compiler reads, comments left out,
// each with its text: what the designer's readers walk.
class CodeTokens {
public:
    explicit CodeTokens(const ProgramSource& source) : source_(source) {
        const std::vector<Token>& all = source.tokens();
        for (int i = 0; i < int(all.size()); ++i)
            if (!all[size_t(i)].isComment())
                code_.push_back(i);
    }

    const ProgramSource& source() const { return source_; }
    int size() const { return int(code_.size()); }
    const Token& operator[](int i) const { return source_.tokens()[size_t(code_[size_t(i)])]; }
    QStringView text(int i) const {
        if (i < 0 || i >= size())
            return {};
        const Token& t = (*this)[i];
        return QStringView(source_.text()).sliced(t.start, t.length);
    }
    // The token is this punctuation character or this name.
    bool is(int i, QStringView word) const { return i >= 0 && i < size() && !(*this)[i].isLiteral() && text(i) == word; }
    // `::` at i: two colons, one right after the other.
    bool isScope(int i) const { return is(i, u":") && is(i + 1, u":") && (*this)[i].end() == (*this)[i + 1].start; }
    bool isName(int i) const { return i >= 0 && i < size() && (*this)[i].kind == Token::Identifier; }
    // The first token that starts at or after the offset (size() when none does).
    int at(int offset) const {
        int lo = 0, hi = size();
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if ((*this)[mid].start < offset)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }
    // The index of the bracket that closes or opens the one at i, or -1.
    int partner(int i) const {
        const int offset = source_.partner((*this)[i].start);
        return offset < 0 ? -1 : at(offset);
    }
    int lineOf(int i) const { return source_.lineOf((*this)[i].start); }

private:
    const ProgramSource& source_;
    std::vector<int> code_;
};

} // namespace studio
