// A command button.
#pragma once

#include "controls/control.h"

class QPushButton;

namespace forms::detail {

class ButtonCore : public WidgetCore {
public:
    ButtonCore(FormImpl& form, const row::CommandButton& r);
    bool takesFocus() const override { return true; }
    QPushButton* button() const;
    void click();  // as the toolkit does when it is pressed
    bool isDefault = false, isCancel = false;

protected:
    std::string getText(Prop p) const override;
    void putText(Prop p, std::string v) override;
    std::unique_ptr<ControlCore> clone(std::int16_t index) const override;

private:
    row::CommandButton row_;
};

}  // namespace forms::detail
