// The driver, which includes the phase below it.
#pragma once

#include "output/writer.h"
