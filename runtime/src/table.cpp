// The form table's rows built, copied and destroyed here, once, for every
// program: what the variant of the kinds costs to compile is paid by the
// library and not again by each program.
#include "forms/table.h"

#include <array>
#include <utility>

namespace forms {

namespace {

template <std::size_t... I>
Row CopyOfKind(std::size_t kind, const void* row, std::index_sequence<I...>) {
    using Copy = Row (*)(const void*);
    static constexpr std::array<Copy, sizeof...(I)> copies = {[](const void* p) {
        return Row(std::in_place_index<I>, *static_cast<const std::variant_alternative_t<I, Row>*>(p));
    }...};
    return copies[kind](row);
}

Row RowOf(std::size_t kind, const void* row) {
    if (kind == std::variant_npos) return *static_cast<const Row*>(row);
    return CopyOfKind(kind, row, std::make_index_sequence<std::variant_size_v<Row>>());
}

}  // namespace

FormTable::FormTable() = default;
FormTable::FormTable(std::initializer_list<Entry> rows) {
    rows_.reserve(rows.size());
    for (const Entry& e : rows) push_back(e);
}
FormTable::FormTable(const FormTable& other) = default;
FormTable::FormTable(FormTable&& other) noexcept = default;
FormTable& FormTable::operator=(const FormTable& other) = default;
FormTable& FormTable::operator=(FormTable&& other) noexcept = default;
FormTable::~FormTable() = default;

void FormTable::push_back(const Entry& row) { rows_.push_back(RowOf(row.kind_, row.row_)); }

}  // namespace forms
