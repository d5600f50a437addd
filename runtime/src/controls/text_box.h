// A text box: a field the user types into, on one line or on several.
#pragma once

#include <QString>

#include "controls/control.h"

class QLineEdit;
class QPlainTextEdit;

namespace forms::detail {

class TextBoxCore final : public WidgetCore {
public:
    static const KindDecl& Declaration();
    const KindDecl& Kind() const override { return Declaration(); }

    TextBoxCore(FormImpl& form, const row::TextBox& r);
    bool takesFocus() const override { return true; }
    bool takesEnter() const override { return multiline_; }
    std::unique_ptr<ControlCore> clone(std::int16_t index) const override;

    QString text() const;
    void setText(std::string v);
    QString fitted(const QString& now, qsizetype& typedEnd) const;

private:
    // The user changed the text: MaxLength kept, then Changed.
    void edited();
    void raiseChanged();
    void restyle();
    void setMaxLength(double v);
    void setMultiline(double v);
    void setScrollBars(double v);
    void setPasswordChar(std::string v);
    void setAlignment(double v);
    // The selection in characters.
    int selectionStart() const;
    int selectionLength() const;
    std::string selectedText() const;
    void select(int start, int length);
    void setSelectionStart(double v);
    void setSelectionLength(double v);
    void setSelectedText(std::string v);

    row::TextBox row_;
    QLineEdit* line_ = nullptr;       // one line
    QPlainTextEdit* lines_ = nullptr; // Multiline
    QString last_;                    // the text as the program last knew it
    bool byCode_ = false;             // the program is changing the text
    bool multiline_;
    std::int32_t maxLength_;
    int scrollBars_, alignment_;
    std::string password_;
    bool readOnly_;
    Color back_, fore_;
    char changedOnce_ = 0;  // held, typing makes one Changed
};

template <>
struct KindOf<row::TextBox> {
    using Core = TextBoxCore;
    using Handle = forms::TextBox;
};

}  // namespace forms::detail
