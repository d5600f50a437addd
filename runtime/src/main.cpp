/*
 * Hands CreateMainForm to RunProgram, whose result becomes the exit status.
 */
#include "app.h"
#include "forms/form.h"

int main(int argc, char** argv) { return forms::detail::RunProgram(argc, argv, &forms::CreateMainForm); }
