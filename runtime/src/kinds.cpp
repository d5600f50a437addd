// Every kind there is. Each kind's header ends by naming the core and the
// handle of its row (KindOf); including it here is how the runtime learns
// of the kind. A row of forms::Row whose kind is missing does not compile.
#include "controls/button.h"
#include "controls/check_box.h"
#include "controls/combo_box.h"
#include "controls/group_box.h"
#include "controls/image.h"
#include "controls/label.h"
#include "controls/line.h"
#include "controls/list_box.h"
#include "controls/menu.h"
#include "controls/picture_box.h"
#include "controls/radio_button.h"
#include "controls/scroll_bar.h"
#include "controls/shape.h"
#include "controls/text_box.h"
#include "controls/timer.h"
#include "form_impl.h"

namespace forms::detail {

namespace {

template <std::size_t... I>
std::array<const KindDecl*, sizeof...(I)> EveryKind(std::index_sequence<I...>) {
    return {&KindOf<std::variant_alternative_t<I, Row>>::Core::Declaration()...};
}

}  // namespace

std::span<const KindDecl* const> Kinds() {
    static const auto kinds = EveryKind(std::make_index_sequence<std::variant_size_v<Row>>());
    return kinds;
}

const KindDecl& KindOfRow(std::size_t rowIndex) { return *Kinds()[rowIndex]; }

}  // namespace forms::detail
