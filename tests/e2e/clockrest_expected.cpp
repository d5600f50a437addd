// Clockrest's window with the lines given on the command line printed on it
// and no click, no clock: the picture a click at a known time must leave.
//   clockrest_expected LINE...    ("" for an empty line)
#include <forms/forms.h>

#include <string>
#include <vector>

#include "app.h"

namespace {

std::vector<std::string> g_lines;

std::unique_ptr<forms::Form> FormWithLines() {
    std::unique_ptr<forms::Form> form = forms::CreateMainForm();
    for (const std::string& line : g_lines) {
        if (line.empty()) form->Print();
        else form->Print(line);
    }
    return form;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) g_lines.emplace_back(argv[i]);
    // The toolkit sees only the program's name, not the lines.
    return forms::detail::RunProgram(1, argv, &FormWithLines);
}
