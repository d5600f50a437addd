// Everything a program uses: its form, its controls and the function library.
#pragma once

#include "forms/controls.h"
#include "forms/form.h"
#include "forms/services.h"
#include "forms/table.h"
#include "forms/value.h"
