// The form table as a program writes it: every kind in braces lands as its
// own row with its fields, whichever way it is given, and a table copies
// and moves whole. Holds for every kind of Row, as kinds are added.
#include <forms/forms.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <variant>

using namespace forms;

namespace {

static_assert(!std::is_constructible_v<FormTable::Entry, int>, "only a row of a kind is a table's entry");
static_assert(!std::is_constructible_v<FormTable::Entry, std::string>, "only a row of a kind is a table's entry");

template <std::size_t I>
using KindAt = std::variant_alternative_t<I, Row>;

// Only the name is set, and it carries the kind's position in Row: kind 3 is "row3".
// expectEveryKind builds the same text to recognise it.
template <std::size_t I>
KindAt<I> named() {
    KindAt<I> r{};
    r.Name = "row" + std::to_string(I);
    return r;
}

// Rows first.. of the table are every kind in turn, as written, with its name.
template <std::size_t... I>
void expectEveryKind(const FormTable& t, std::size_t first, std::index_sequence<I...>) {
    ASSERT_GE(t.size(), first + sizeof...(I));
    // The position travels as the type of an argument, because std::get needs it at compile time.
    // An ASSERT inside the lambda leaves only the lambda, so the remaining kinds are still
    // checked, and a wrong kind never reaches std::get, which would throw.
    const auto check = [&]<std::size_t K>(std::integral_constant<std::size_t, K>) {
        const Row& r = t[first + K];
        ASSERT_EQ(r.index(), K);
        EXPECT_EQ(std::get<K>(r).Name, "row" + std::to_string(K));
    };
    (check(std::integral_constant<std::size_t, I>{}), ...);
}

template <std::size_t... I>
FormTable writtenInBraces(std::index_sequence<I...>) {
    return {named<I>()...};
}

template <std::size_t... I>
FormTable fromNamedRows(std::index_sequence<I...>) {
    const auto kinds = std::make_tuple(named<I>()...);
    const Row rows[] = {Row(std::in_place_index<I>, std::get<I>(kinds))...};
    // Every kind goes in twice, first as its own type and then as a whole Row, so the table has
    // twice as many rows as Row has kinds.
    FormTable t = {std::get<I>(kinds)..., rows[I]...};
    // Copied from, never moved from.
    const auto kept = [&]<std::size_t K>(std::integral_constant<std::size_t, K>) {
        EXPECT_EQ(std::get<K>(kinds).Name, "row" + std::to_string(K));
        EXPECT_EQ(std::get<K>(rows[K]).Name, "row" + std::to_string(K));
    };
    (kept(std::integral_constant<std::size_t, I>{}), ...);
    return t;
}

// The sequence is taken from Row itself, so a new kind joins these tests without a change here,
// provided it has a Name.
constexpr auto kEvery = std::make_index_sequence<std::variant_size_v<Row>>();

TEST(FormTable, EveryKindWrittenInBracesIsItsOwnRow) {
    const FormTable t = writtenInBraces(kEvery);
    EXPECT_EQ(t.size(), std::variant_size_v<Row>);
    expectEveryKind(t, 0, kEvery);
}

TEST(FormTable, RowsGivenAsNamedValuesOrWholeRowsAreCopiedIn) {
    const FormTable t = fromNamedRows(kEvery);
    ASSERT_EQ(t.size(), 2 * std::variant_size_v<Row>);
    expectEveryKind(t, 0, kEvery);
    expectEveryKind(t, std::variant_size_v<Row>, kEvery);
    // The second half is added row by row with push_back and must equal a table written in braces.
    FormTable tail;
    for (std::size_t i = std::variant_size_v<Row>; i < t.size(); ++i) tail.push_back(t[i]);
    expectEveryKind(tail, 0, kEvery);
}

TEST(FormTable, FieldsOtherThanTheNameComeAlong) {
    const row::Label label{.Name = "Label1", .Caption = "你好", .Left = 360, .Top = 600, .WordWrap = true,
                           .Font = forms::Font{.Name = "隶书", .Size = 15}};
    const FormTable t = {row::Form{.Name = "Form1", .ClientWidth = 4680}, label,
                         row::TimerControl{.Name = "Timer1", .Index = 2, .Interval = 10}};
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(std::get<row::Form>(t.front()).ClientWidth, 4680);
    const auto& l = std::get<row::Label>(t[1]);
    EXPECT_EQ(l.Caption, "你好");
    EXPECT_EQ(l.Left, 360);
    EXPECT_TRUE(l.WordWrap);
    // The font is tested before it is read through the arrow; ASSERT ends the test here if it is
    // unset.
    ASSERT_TRUE(l.Font);
    EXPECT_EQ(l.Font->Name, "隶书");
    EXPECT_EQ(l.Font->Size, 15);
    const auto& timer = std::get<row::TimerControl>(t[2]);
    EXPECT_EQ(timer.Index, 2);
    EXPECT_EQ(timer.Interval, 10);
}

TEST(FormTable, CopiesAndMovesAreWholeAndApart) {
    FormTable a = writtenInBraces(kEvery);
    FormTable b = a;
    // The change is made in the copy, and the name in the original must stay "row0".
    std::get<0>(b[0]).Name = "changed";
    EXPECT_EQ(std::get<0>(a[0]).Name, "row0");
    FormTable c = std::move(b);
    EXPECT_EQ(std::get<0>(c[0]).Name, "changed");
    // c already holds rows, so the assignment must replace them: "changed" gives way to "row0".
    c = a;
    expectEveryKind(c, 0, kEvery);
    FormTable d;
    EXPECT_TRUE(d.empty());
    d = std::move(c);
    expectEveryKind(d, 0, kEvery);
    // seen is both the position expected next and, at the end, the number of rows visited.
    std::size_t seen = 0;
    for (const Row& r : d) EXPECT_EQ(r.index(), seen++);
    EXPECT_EQ(seen, d.size());
}

}  // namespace
