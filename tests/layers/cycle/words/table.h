// The words, which may not include the writer.
#pragma once

#include "output/writer.h"
