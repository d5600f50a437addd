/*
 * Keeps the library's reference text in three constexpr tables: what a program can call, the
 * constants it passes or gets back, and the row fields that are not properties. Three accessors
 * hand out spans over the tables, so a caller reads the entries in place and in the order written
 * here. RowOnlyField searches the third table and prefers an entry for one kind over an entry for
 * all kinds. The tables are constant data with no start-up code behind them, so they can be read
 * even while other static objects are being built.
 */
#include "services_decl.h"

#include "forms/form.h"

namespace forms::detail {

namespace {

// Columns are group, name, signature and sentence, in the order of ServiceDecl's members. The
// signature is plain text with Chinese parameter names, so the compiler does not compare it with
// the real function: when a function's parameters change, its row has to be edited by hand.
// Entries of one group stand next to each other, and Services() passes that order on, so a new
// entry belongs beside its group. The array's length comes from the rows themselves.
constexpr ServiceDecl kServices[] = {
    {"消息和输入", "ShowMessage", "int ShowMessage(文字, 样式, 标题)",
     "弹出一个消息框，等用户按下一个按钮，返回按下的是哪个（PressedOk 等）；样式是一组按钮、一个图标和默认按钮的常量之和，例如 ButtonsYesNo + IconQuestion。"},
    {"消息和输入", "AskText", "std::string AskText(提示, 标题 = \"\", 原有文字 = \"\")",
     "弹出一个请用户输入文字的框，框里先填着原有文字；按“确定”返回用户输入的文字，按“取消”返回空文字。"},
    {"程序", "EndProgram", "void EndProgram()", "立刻结束程序：它后面的语句和排着的事件都不再运行。"},
    {"程序", "Unload", "void Unload(窗体)", "关闭窗体，先发生它的 Unload 事件；程序唯一的窗体关了，程序就结束。"},
    {"程序", "FORMS_MAIN_FORM", "FORMS_MAIN_FORM(窗体类)", "写在源程序末尾，说明程序启动时打开哪个窗体类。"},
    {"颜色", "ColorFromRgb", "Color ColorFromRgb(红, 绿, 蓝)", "用红、绿、蓝三个 0 到 255 的分量合成一个颜色。"},
    {"颜色", "PaletteColor", "Color PaletteColor(n)", "十六种基本颜色中的第 n 种，n 从 0 到 15：0 黑，7 浅灰，12 红，15 白。"},
    {"画图", "Step", "Step(dx, dy)",
     "写在 Line 或 PSet 的点的位置上，表示相对于前一个点（或当前点）挪动 dx、dy，而不是一个绝对位置。"},
    {"随机数", "RandomUnit", "float RandomUnit()",
     "返回一个大于等于 0、小于 1 的随机数；不调用 Reseed 时，每次运行得到的一串数都一样。"},
    {"随机数", "Reseed", "void Reseed()", "按当前时钟重新设定随机数的起点，让每次运行得到不同的一串随机数。"},
    {"随机数", "RandomState", "std::uint64_t RandomState()", "随机数发生器现在的全部状态，测试程序用它记下一串随机数从哪里开始。"},
    {"随机数", "SetRandomState", "void SetRandomState(状态)", "把随机数发生器设回 RandomState 记下的状态，测试程序用它重放同一串随机数。"},
    {"随机数", "ResetRandom", "void ResetRandom()", "让随机数发生器回到每次运行开始时的状态。"},
    {"数", "Floor", "double Floor(x)", "不大于 x 的最大整数，例如 Floor(2.7) 是 2，Floor(-2.7) 是 -3。"},
    {"数", "ToInteger", "std::int16_t ToInteger(x)",
     "把 x 变成最接近的 16 位整数，正好一半时取偶数；超出 -32768 到 32767 就是运行错误。"},
    {"数和文字", "NumberToText", "std::string NumberToText(数)",
     "把数写成文字，最多 15 位有效数字，不带多余的小数点；给它一个存着文字的值，就原样返回那段文字。"},
    {"数和文字", "TextToNumber", "double TextToNumber(文字)",
     "把“12”“-3.5”这样的文字读成数；读不成数的文字是运行错误，而不是悄悄得到 0。"},
    {"数和文字", "FormatNumber", "std::string FormatNumber(数, 格式)",
     "按格式把数写成文字：格式里的“0”是一位数字，“.”是小数点，别的字符照抄，例如 FormatNumber(3.5, \"00.00\") 是“03.50”。"},
    {"数和文字", "DecimalSeparator", "const std::string& DecimalSeparator()", "数和文字互相转换时所用的小数点字符。"},
    {"数和文字", "SetDecimalSeparator", "void SetDecimalSeparator(字符)", "改变数和文字互相转换时所用的小数点字符。"},
    {"文字", "LeftText", "std::string LeftText(文字, n)", "文字开头的 n 个字符（一个汉字算一个字符）；n 是负数就是运行错误。"},
    {"文字", "FindText", "std::int32_t FindText(起点, 文字, 要找的)",
     "从第“起点”个字符起找要找的文字，返回它在第几个字符（从 1 数起），找不到返回 0。"},
    {"文字", "TextLength", "std::int32_t TextLength(文字)", "文字有多少个字符，一个汉字算一个字符。"},
    {"日期和时间", "CurrentDateTime", "DateTime CurrentDateTime()",
     "现在的日期和时间：整数部分是从 1899 年 12 月 30 日起的天数，小数部分是一天过去了多少。"},
    {"日期和时间", "SecondsSinceMidnight", "float SecondsSinceMidnight()", "从今天半夜零点起过了多少秒。"},
    {"日期和时间", "YearOf", "std::int16_t YearOf(日期)", "日期是哪一年。"},
    {"日期和时间", "HourOf", "std::int16_t HourOf(日期)", "时间是几点，0 到 23。"},
    {"日期和时间", "MinuteOf", "std::int16_t MinuteOf(日期)", "时间是几分，0 到 59。"},
    {"日期和时间", "DateFromParts", "DateTime DateFromParts(年, 月, 日)", "由年、月、日组成一个日期，时间是那天零点。"},
    {"日期和时间", "DateTimeFromParts", "DateTime DateTimeFromParts(年, 月, 日, 时, 分, 秒)", "由年、月、日、时、分、秒组成一个日期和时间。"},
    {"日期和时间", "SetClock", "void SetClock(时钟)", "让所有时间函数改读给定的时钟，测试程序用它把时间定在某一刻。"},
    {"日期和时间", "UseSystemClock", "void UseSystemClock()", "让时间函数重新读电脑的时钟。"},
    {"循环", "DelayCounter", "for (DelayCounter<std::int32_t> j = 1; j <= n; ++j) {}",
     "只用来耗时间的计数循环的计数器：这样的空循环不会被编译器省掉，每次都真的数完。"},
};

// The third column is the constant itself and not a copied number, so a changed value follows from
// its declaration and a removed constant stops the build. The quoted name beside it is only text
// and must be kept equal by hand. The first three groups are parts that a program adds into one
// style, one from each group; the last group holds what ShowMessage gives back.
constexpr ConstantDecl kConstants[] = {
    {"ShowMessage 的按钮", "ButtonsOk", ButtonsOk, "只有“确定”按钮。"},
    {"ShowMessage 的按钮", "ButtonsOkCancel", ButtonsOkCancel, "“确定”和“取消”按钮。"},
    {"ShowMessage 的按钮", "ButtonsAbortRetryIgnore", ButtonsAbortRetryIgnore, "“中止”“重试”和“忽略”按钮。"},
    {"ShowMessage 的按钮", "ButtonsYesNoCancel", ButtonsYesNoCancel, "“是”“否”和“取消”按钮。"},
    {"ShowMessage 的按钮", "ButtonsYesNo", ButtonsYesNo, "“是”和“否”按钮。"},
    {"ShowMessage 的按钮", "ButtonsRetryCancel", ButtonsRetryCancel, "“重试”和“取消”按钮。"},
    {"ShowMessage 的图标", "IconCritical", IconCritical, "红色的错误图标。"},
    {"ShowMessage 的图标", "IconQuestion", IconQuestion, "问号图标。"},
    {"ShowMessage 的图标", "IconWarning", IconWarning, "黄色的警告图标。"},
    {"ShowMessage 的图标", "IconInformation", IconInformation, "信息图标。"},
    {"ShowMessage 的默认按钮", "SecondButtonDefault", SecondButtonDefault, "按 Enter 就按下第二个按钮。"},
    {"ShowMessage 的默认按钮", "ThirdButtonDefault", ThirdButtonDefault, "按 Enter 就按下第三个按钮。"},
    {"ShowMessage 的返回值", "PressedOk", PressedOk, "用户按了“确定”。"},
    {"ShowMessage 的返回值", "PressedCancel", PressedCancel, "用户按了“取消”，或者按了 Esc、关掉了消息框而框里有“取消”。"},
    {"ShowMessage 的返回值", "PressedAbort", PressedAbort, "用户按了“中止”。"},
    {"ShowMessage 的返回值", "PressedRetry", PressedRetry, "用户按了“重试”。"},
    {"ShowMessage 的返回值", "PressedIgnore", PressedIgnore, "用户按了“忽略”。"},
    {"ShowMessage 的返回值", "PressedYes", PressedYes, "用户按了“是”。"},
    {"ShowMessage 的返回值", "PressedNo", PressedNo, "用户按了“否”。"},
};

// Rows with an empty kind come first and speak for every kind; the rows after them belong to the
// one kind they name. Form has its own Name and Font because their meaning or default differs
// there. The default column is text for a reader, which is why it can hold words such as （必须写）.
// The sizes are in twips: at 15 to a pixel, the 4800 by 3600 of a form is 320 by 240 pixels.
constexpr RowFieldDecl kRowOnlyFields[] = {
    {"", "Name", "名字", "（必须写）", "控件的名字，处理程序用它找到这个控件，例如 Get<Label>(\"lblHello\")；窗体表里每个控件的名字不同，控件数组的元素除外。"},
    {"", "Index", "数", "-1", "控件数组里这个元素的编号；不写就是单独一个控件，不属于控件数组。"},
    {"", "Font", "字体", "窗体的字体",
     "文字的字体，例如 .Font = Font{.Name = \"宋体\", .Size = 12, .Bold = true}；不写就用窗体的字体。"},
    {"", "TabIndex", "数", "-1", "按 Tab 键时焦点经过控件的次序，从 0 数起；不写的控件按窗体表里的次序排在写了的后面。"},
    {"", "Container", "名字", "\"\"（窗体本身）",
     "放在哪个分组框里：写分组框的名字，控件的 Left 和 Top 就从分组框的左上角算起，跟着分组框移动、隐藏；不写就放在窗体上。"},
    {"Form", "Name", "名字", "（必须写）", "窗体的名字；窗体自己的处理程序叫 Form_Load、Form_Click 这样的名字。"},
    {"Form", "ClientLeft", "缇", "0", "窗口的客户区在屏幕上离左边多远。"},
    {"Form", "ClientTop", "缇", "0", "窗口的客户区在屏幕上离上边多远。"},
    {"Form", "ClientWidth", "缇", "4800", "客户区（窗口里面能放控件的地方）有多宽，15 缇是一个像素。"},
    {"Form", "ClientHeight", "缇", "3600", "客户区有多高，不算标题栏和菜单栏。"},
    {"Form", "StartUpPosition", "数", "0", "窗口出现在哪里：0 按 ClientLeft 和 ClientTop，3 由窗口系统决定。"},
    {"Form", "BorderStyle", "数", "2", "窗口的边框：2 可以拖动改变大小，1 大小固定。"},
    {"Form", "MaxButton", "真假", "true", "标题栏上有没有最大化按钮。"},
    {"Form", "MinButton", "真假", "true", "标题栏上有没有最小化按钮。"},
    {"Form", "Icon", "图片", "\"\"（默认图标）", "窗口的图标，是程序文件夹里的一张图片的文件名。"},
    {"Form", "Font", "字体", "宋体，9 磅", "窗体上控件和 Print 默认所用的字体。"},
    {"CommandButton", "BackColor", "颜色", "0x00F0F0F0", "按钮表面的颜色。"},
    {"CommandButton", "Default", "真假", "false", "为 true 时，无论焦点在哪里（别的按钮除外），按 Enter 就按下这个按钮。"},
    {"CommandButton", "Cancel", "真假", "false", "为 true 时，无论焦点在哪里，按 Esc 就按下这个按钮。"},
    {"CheckBox", "BackColor", "颜色", "0x00F0F0F0", "复选框的背景颜色。"},
    {"PictureBox", "BorderStyle", "数", "1", "边框：1 一圈凹下去的边框，每边 2 个像素；0 没有边框。"},
    {"Menu", "Level", "数", "1", "菜单的层次：1 是菜单栏上的菜单，2 是它下面的菜单项，依此类推。"},
};

}  // namespace

// The spans point into the static tables, so they and the texts they lead to stay valid for the
// whole run and need no copy.
std::span<const ServiceDecl> Services() { return kServices; }
std::span<const ConstantDecl> Constants() { return kConstants; }
// Gives the general and the kind-specific rows together, so a name can turn up more than once:
// Name, Font, BorderStyle and BackColor do. To settle which row holds for one kind, use
// RowOnlyField.
std::span<const RowFieldDecl> RowOnlyFields() { return kRowOnlyFields; }

// One pass over the table. For Form and Font it first meets the general Font row, remembers it,
// goes on and returns Form's own row with 宋体，9 磅. For Label and Font no closer row turns up, so
// the remembered one is returned.
const RowFieldDecl* RowOnlyField(std::string_view kind, std::string_view name) {
    // The general row is held back and not returned at once, because it stands before the specific
    // ones; returning it on sight would hide Form's Name and Font.
    const RowFieldDecl* everyRow = nullptr;
    for (const RowFieldDecl& f : kRowOnlyFields) {
        if (f.name != name) continue;
        // An empty kind passed by the caller matches the general rows here, so it asks for exactly
        // those.
        if (f.kind == kind) return &f;
        if (f.kind.empty()) everyRow = &f;
    }
    // Still null when the name is unknown and also when it belongs to other kinds alone: Level is
    // declared just for Menu, so Label and Level give nullptr. Callers must test the result.
    return everyRow;
}

}  // namespace forms::detail
