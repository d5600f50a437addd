// A learner's program with one of each kind of thing the debugger shows:
// members of every sort, a function of its own to step into, a call into
// the runtime to step over, a crash, and one that never returns.
// The tests find its lines by the marks at their ends.
#include <forms/forms.h>

#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace forms;

namespace {

const FormTable kProbe = {
    row::Form{.Name = "Probe", .Caption = "探针", .ClientWidth = 3600, .ClientHeight = 2400},
    row::CommandButton{.Name = "cmdGo", .Caption = "走", .Left = 120, .Top = 120, .Width = 1200, .Height = 480},
    row::CommandButton{.Name = "cmdCrash", .Caption = "崩", .Left = 1440, .Top = 120, .Width = 1200, .Height = 480},
    row::CommandButton{.Name = "Digit", .Index = 0, .Caption = "0", .Left = 120, .Top = 720, .Width = 480, .Height = 480},
    row::CommandButton{.Name = "Digit", .Index = 7, .Caption = "7", .Left = 720, .Top = 720, .Width = 480, .Height = 480},
    row::Label{.Name = "lblOut", .Caption = "起点", .Left = 120, .Top = 1320, .Width = 3000, .Height = 375},
    row::Label{.Name = "lblLong", .Caption = "一个比十五个字节长得多的标题", .Left = 120, .Top = 1800, .Width = 3000, .Height = 375},
};

enum class Mode { IDLE, COUNTING, DONE };

class Probe : public Form {
public:
    Probe() : Form(kProbe) {
        Handle(cmdGo.Click, &Probe::cmdGo_Click);
        Handle(cmdCrash.Click, &Probe::cmdCrash_Click);
        Handle(Digit.Click, &Probe::Digit_Click);
    }

    // Never returns: for a watch that calls it. Kept though nothing calls it.
    [[gnu::used]] int Spin() {
        volatile bool forever = true;
        while (forever) {
        }
        return 0;
    }

private:
    CommandButton& cmdGo = Get<CommandButton>("cmdGo");
    CommandButton& cmdCrash = Get<CommandButton>("cmdCrash");
    ControlArray<CommandButton>& Digit = Array<CommandButton>("Digit");
    Label& lblOut = Get<Label>("lblOut");
    Label& lblLong = Get<Label>("lblLong");

    bool Running = false;
    std::int16_t Count = 0;
    double PosX = 1.5;
    Value Cell = "七";
    Value Amount = 2.5;
    Value Nothing;
    std::string Title = "计算器";
    Mode State = Mode::IDLE;
    std::vector<int> History;
    int Scores[3] = {1, 2, 3};

    int Twice(int n) {
        const int doubled = n * 2;  // @twice
        return doubled;
    }

    void cmdGo_Click() {
        Count = Count + 1;  // @go-first
        const int step = Twice(Count);  // @go-twice
        lblOut.Caption = "第" + std::to_string(step);  // @go-caption

        Running = !Running;  // @go-running
        History.push_back(step);  // @go-history
        State = Mode::COUNTING;  // @go-state
    }  // @go-end

    void cmdCrash_Click() {
        int* nowhere = nullptr;
        *nowhere = Count;  // @crash
    }

    void Digit_Click(std::int16_t Index) {
        const std::string digit = Digit[Index].Caption;  // @digit-first
        std::cout << "digit " << digit << std::endl;
        std::cerr << "on standard error" << std::endl;
        Count = Index;
    }
};

}  // namespace

std::unique_ptr<Form> MakeProbe() { return std::make_unique<Probe>(); }
