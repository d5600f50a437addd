#include "app.h"

int main(int argc, char** argv) { return forms::detail::RunProgram(argc, argv); }
