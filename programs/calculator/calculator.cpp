// 计算器: a pocket calculator that works strictly left to right, without
// precedence. The number being typed lives only in the readout, as text.
#include <forms/forms.h>

#include <cmath>
#include <cstdint>
#include <string>

using namespace forms;

namespace {

const Font kFormFont{.Name = "宋体", .Size = 9.75, .Bold = true};
const Font kReadoutFont{.Name = "宋体", .Size = 12, .Bold = true};

// The Name and Index values are the keys that Get, Array and the click handlers go by. The
// captions of Number and Operator are data as well: Number_Click appends the caption as the digit,
// and Calculate compares the operator's caption with "+", "-", "X", "/" and "=", so relabelling a
// key changes what it does.
const FormTable kCalculator = {
    row::Form{.Name = "Calculator", .Caption = "计算器",
              .ClientLeft = 2580, .ClientTop = 1485, .ClientWidth = 3270, .ClientHeight = 2970,
              .BorderStyle = 1, .MaxButton = false, .Icon = "calculator.ico", .Font = kFormFont},
    row::CommandButton{.Name = "Number", .Index = 7, .Caption = "7",
                       .Left = 120, .Top = 600, .Width = 480, .Height = 480, .TabIndex = 7},
    row::CommandButton{.Name = "Number", .Index = 8, .Caption = "8",
                       .Left = 720, .Top = 600, .Width = 480, .Height = 480, .TabIndex = 8},
    row::CommandButton{.Name = "Number", .Index = 9, .Caption = "9",
                       .Left = 1320, .Top = 600, .Width = 480, .Height = 480, .TabIndex = 9},
    row::CommandButton{.Name = "Cancel", .Caption = "C",
                       .Left = 2040, .Top = 600, .Width = 480, .Height = 480, .TabIndex = 10},
    row::CommandButton{.Name = "CancelEntry", .Caption = "CE",
                       .Left = 2640, .Top = 600, .Width = 480, .Height = 480, .TabIndex = 11},
    row::CommandButton{.Name = "Number", .Index = 4, .Caption = "4",
                       .Left = 120, .Top = 1200, .Width = 480, .Height = 480, .TabIndex = 4},
    row::CommandButton{.Name = "Number", .Index = 5, .Caption = "5",
                       .Left = 720, .Top = 1200, .Width = 480, .Height = 480, .TabIndex = 5},
    row::CommandButton{.Name = "Number", .Index = 6, .Caption = "6",
                       .Left = 1320, .Top = 1200, .Width = 480, .Height = 480, .TabIndex = 6},
    row::CommandButton{.Name = "Operator", .Index = 1, .Caption = "+",
                       .Left = 2040, .Top = 1200, .Width = 480, .Height = 480, .TabIndex = 12},
    row::CommandButton{.Name = "Operator", .Index = 3, .Caption = "-",
                       .Left = 2640, .Top = 1200, .Width = 480, .Height = 480, .TabIndex = 13},
    row::CommandButton{.Name = "Number", .Index = 1, .Caption = "1",
                       .Left = 120, .Top = 1800, .Width = 480, .Height = 480, .TabIndex = 1},
    row::CommandButton{.Name = "Number", .Index = 2, .Caption = "2",
                       .Left = 720, .Top = 1800, .Width = 480, .Height = 480, .TabIndex = 2},
    row::CommandButton{.Name = "Number", .Index = 3, .Caption = "3",
                       .Left = 1320, .Top = 1800, .Width = 480, .Height = 480, .TabIndex = 3},
    row::CommandButton{.Name = "Operator", .Index = 2, .Caption = "X",
                       .Left = 2040, .Top = 1800, .Width = 480, .Height = 480, .TabIndex = 14},
    row::CommandButton{.Name = "Operator", .Index = 0, .Caption = "/",
                       .Left = 2640, .Top = 1800, .Width = 480, .Height = 480, .TabIndex = 15},
    row::CommandButton{.Name = "Number", .Index = 0, .Caption = "0",
                       .Left = 120, .Top = 2400, .Width = 1080, .Height = 480, .TabIndex = 0},
    row::CommandButton{.Name = "Decimal", .Caption = ".",
                       .Left = 1320, .Top = 2400, .Width = 480, .Height = 480, .TabIndex = 18},
    row::CommandButton{.Name = "Operator", .Index = 4, .Caption = "=",
                       .Left = 2040, .Top = 2400, .Width = 480, .Height = 480, .TabIndex = 16},
    row::CommandButton{.Name = "Percent", .Caption = "%",
                       .Left = 2640, .Top = 2400, .Width = 480, .Height = 480, .TabIndex = 17},
    row::Label{.Name = "Readout", .Caption = "0.", .Left = 120, .Top = 105, .Width = 3000, .Height = 375,
               .Alignment = 1, .BorderStyle = 1, .BackColor = 0x0000FFFF, .ForeColor = 0x00000000,
               .Font = kReadoutFont},
};

// What the last key did.
enum class Entry { NONE, NUMS, OPS, NEG, CE };

// A small state machine around the readout. Digit keys edit the text; an operator key counts the
// finished number as an operand, and once two are counted it applies the operator pressed before
// it, not the one just pressed. For 2 + 3 X 4 =, the X key works out 2 + 3 = 5 and the = key 5 X 4
// = 20.
class Calculator : public Form {
public:
    Calculator() : Form(kCalculator) {
        Handle(Load, &Calculator::Form_Load);
        Handle(Number.Click, &Calculator::Number_Click);
        Handle(Decimal.Click, &Calculator::Decimal_Click);
        Handle(CancelEntry.Click, &Calculator::CancelEntry_Click);
        Handle(Cancel.Click, &Calculator::Cancel_Click);
        Handle(Operator.Click, &Calculator::Operator_Click);
        Handle(Percent.Click, &Calculator::Percent_Click);
    }

private:
    // These references are bound after the base constructor has received the table and before the
    // constructor body runs, so the Handle calls can already use them.
    ControlArray<CommandButton>& Number = Array<CommandButton>("Number");
    ControlArray<CommandButton>& Operator = Array<CommandButton>("Operator");
    CommandButton& Decimal = Get<CommandButton>("Decimal");
    CommandButton& Cancel = Get<CommandButton>("Cancel");
    CommandButton& CancelEntry = Get<CommandButton>("CancelEntry");
    CommandButton& Percent = Get<CommandButton>("Percent");
    Label& Readout = Get<Label>("Readout");

    Value LeftOperand;   // a readout text or the running result
    Value RightOperand;  // the readout text of the last calculation
    bool PointEntered = false;
    // Numbers finished so far: 1 means only a left operand, 2 means a calculation is due. Digits
    // still being typed are not in it until an operator or percent key is pressed.
    std::int16_t OperandCount = 0;
    // Decides whether the next digit extends the readout (NUMS) or starts a new number (the other
    // states). NEG means a minus sign is showing and still waits for its digits.
    Entry EntryState = Entry::NONE;
    // The operator to apply when the second operand is complete; a blank stands for none.
    std::string PendingOperator = " ";
    std::string ReadoutSnapshot;

    void Form_Load() { ResetEntry(); }

    // Leaves LeftOperand and RightOperand alone; Cancel_Click clears those itself. The readout is
    // rewritten with DecimalSeparator() because the table's caption has a fixed "." while
    // Number_Click searches for the separator.
    void ResetEntry() {
        PointEntered = false;
        OperandCount = 0;
        EntryState = Entry::NONE;
        PendingOperator = " ";
        Readout.Caption = "0" + DecimalSeparator();
    }

    void Number_Click(std::int16_t Index) {
        const std::string digit = Number[Index].Caption;
        const std::string point = DecimalSeparator();
        if (EntryState != Entry::NUMS) {
            // A bare point is an empty number: the insertion below then finds nothing in front of
            // it, so 7 gives "7." without a leading zero.
            Readout.Caption = point;
            PointEntered = false;
        }
        if (PointEntered) {
            Readout.Caption = Readout.Caption + digit;
        } else {
            const std::string shown = Readout.Caption;
            // Until the decimal key is pressed the text ends in the point, so a digit goes in just
            // before it: "12." and 3 become "123.".
            Readout.Caption = shown.substr(0, shown.find(point)) + digit + point;
        }
        // Must come before the state changes to NUMS. The sign is thus added with the first digit
        // only; later digits find it already in the text.
        if (EntryState == Entry::NEG) Readout.Caption = "-" + Readout.Caption;
        EntryState = Entry::NUMS;
    }

    // In the middle of a number the text already ends in the point, so only the flag changes and
    // further digits go behind it. A second press changes nothing.
    void Decimal_Click() {
        if (EntryState == Entry::NEG)
            Readout.Caption = "-0" + DecimalSeparator();
        else if (EntryState != Entry::NUMS)
            Readout.Caption = "0" + DecimalSeparator();
        PointEntered = true;
        EntryState = Entry::NUMS;
    }

    // Drops only the number being typed; the operand count, the left operand and the pending
    // operator stay. 5 + 3 CE 4 = therefore gives 9.
    void CancelEntry_Click() {
        Readout.Caption = "0" + DecimalSeparator();
        PointEntered = false;
        EntryState = Entry::CE;
    }

    void Cancel_Click() {
        Readout.Caption = "0" + DecimalSeparator();
        LeftOperand = 0;
        RightOperand = 0;
        ResetEntry();
    }

    // The minus key has two roles. With no operand yet, or right after another operator, it is a
    // sign; otherwise it subtracts. In 5 - - 3 = the second minus shows "-", the 3 makes it "-3.",
    // and the result is 5 - (-3) = 8.
    void Operator_Click(std::int16_t Index) {
        const std::string key = Operator[Index].Caption;
        ReadoutSnapshot = Readout.Caption;
        // Only typed digits count, so pressing a second operator just replaces the first: 5 + X 3
        // = gives 15.
        if (EntryState == Entry::NUMS) CountOperand();
        if (OperandCount == 0) {
            if (key == "-" && EntryState != Entry::NEG) {
                Readout.Caption = "-" + Readout.Caption;
                EntryState = Entry::NEG;
            }
        } else if (OperandCount == 1) {
            // Saved before the branch below may overwrite the readout with a lone sign. After "="
            // a minus is not taken as a sign, so it subtracts from the result shown.
            LeftOperand = std::string(Readout.Caption);
            if (key == "-" && EntryState != Entry::NUMS && PendingOperator != "=") {
                Readout.Caption = "-";
                EntryState = Entry::NEG;
            }
        } else if (OperandCount == 2) {
            RightOperand = ReadoutSnapshot;
            // Leaves its result in LeftOperand. Setting the count back to 1 below makes that
            // result the left operand of the next calculation.
            Calculate();
            Readout.Caption = NumberToText(LeftOperand);
            OperandCount = 1;
        }
        // From three operands on, nothing is computed until C.
        if (EntryState != Entry::NEG) {
            // Skipped while a sign waits for its digits, because the operator before the sign must
            // stay pending.
            EntryState = Entry::OPS;
            PendingOperator = key;
        }
    }

    void Percent_Click() {
        double value;
        try {
            value = TextToNumber(std::string(Readout.Caption));
        } catch (const NoResult&) {
            // The lone sign, or an entry too long for a float: the key is refused.
            ShowNoResult();
            // Leaves before anything is changed, so the entry, the count and the pending operator
            // stay as they were.
            return;
        }
        Readout.Caption = NumberToText(value / 100);
        // OPS keeps the next operator key from counting this number again, which is why it is
        // counted here. For 50 X 10 % =, the readout becomes 0.1, the count 2, and "=" multiplies
        // 50 by 0.1 to give 5.
        EntryState = Entry::OPS;
        PendingOperator = "%";
        CountOperand();
    }

    // Applies the pending operator to the running result and the last operand.
    // A calculation without a result (an operand that is no number, a result
    // too large for a float) keeps the running result, like a division by zero.
    void Calculate() {
        try {
            // L is read only where it is used: "=" replaces it, a zero divisor leaves it alone.
            const auto L = [this] { return TextToNumber(LeftOperand); };
            const double R = TextToNumber(RightOperand);
            double result;
            if (PendingOperator == "+") {
                result = L() + R;
            } else if (PendingOperator == "-") {
                result = L() - R;
            } else if (PendingOperator == "X" || PendingOperator == "%") {  // "%" makes the next key multiply
                result = L() * R;
            } else if (PendingOperator == "/") {
                if (R == 0) {
                    ShowMessage("除数不能为零", 48, "计算器");
                    // LeftOperand is untouched, so after 8 / 0 = Operator_Click puts the 8 back in
                    // the readout.
                    return;
                }
                result = L() / R;
            } else if (PendingOperator == "=") {
                // A number typed after "=" starts afresh: it replaces the old result instead of
                // being combined with it.
                result = R;
            } else {
                return;  // " ": nothing waits to be applied
            }
            // Floating-point arithmetic gives infinity or NaN instead of throwing, so the catch
            // below would not notice an overflow.
            if (std::isfinite(result))
                LeftOperand = result;
            else
                ShowNoResult();
        } catch (const NoResult&) {
            ShowNoResult();
        }
    }

    // The count stops at the top of its 16-bit range instead of wrapping
    // round to 1 and 2, where the operator keys would compute again.
    void CountOperand() {
        if (OperandCount < 32767) ++OperandCount;
    }

    void ShowNoResult() { ShowMessage("无法计算", 48, "计算器"); }
};

}  // namespace

FORMS_MAIN_FORM(Calculator)
