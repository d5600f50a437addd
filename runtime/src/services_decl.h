// The services a program may call, the named constants it passes them, and
// the fields of a form-table row that are no property of their kind, each
// declared once with one Chinese sentence. The reference the studio shows
// and the pages in the package are made from these and the kinds' own
// declarations (kinds_json.cpp writes them all into one file).
#pragma once

#include <span>
#include <string_view>

namespace forms::detail {

// A function (or macro, or type) of the program's library. Overloads of one
// name are one entry; signature shows how a program calls it.
struct ServiceDecl {
    std::string_view group;      // 颜色, 随机数, …: the heading it stands under
    std::string_view name;       // AskText
    std::string_view signature;  // std::string AskText(prompt, title = "", initial = "")
    std::string_view sentence;
};

// A named constant, with the value a program may also write.
struct ConstantDecl {
    std::string_view group;
    std::string_view name;
    int value;
    std::string_view sentence;
};

// A field of a row that the program cannot read or set as a property:
// Name, Index, Font, TabIndex, Container and a few of single kinds. kind ""
// stands for every row that has the field.
struct RowFieldDecl {
    std::string_view kind;  // as KindDecl::name, or ""
    std::string_view name;
    std::string_view type;  // in the learner's words: 文字, 数, 字体, …
    std::string_view byDefault;
    std::string_view sentence;
};

std::span<const ServiceDecl> Services();
std::span<const ConstantDecl> Constants();
std::span<const RowFieldDecl> RowOnlyFields();
// The row-only field of that kind's row: its own declaration, else every
// row's; nullptr when none is declared.
const RowFieldDecl* RowOnlyField(std::string_view kind, std::string_view name);

}  // namespace forms::detail
