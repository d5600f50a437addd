// Starting a program.
#pragma once

#include <memory>

namespace forms {
class Form;
}

namespace forms::detail {
// Builds the program's form, shows it and runs until the program ends.
int RunProgram(int argc, char** argv, std::unique_ptr<forms::Form> (*createForm)());
// The number texts follow the system's locale.
void UseLocaleSeparator();
}  // namespace forms::detail
