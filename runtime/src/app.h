// Starting a program.
#pragma once

namespace forms::detail {
// Builds the program's form, shows it and runs until the program ends.
int RunProgram(int argc, char** argv);
// The number texts follow the system's locale.
void UseLocaleSeparator();
}  // namespace forms::detail
