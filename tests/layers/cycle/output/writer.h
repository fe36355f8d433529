// A phase that includes the driver that includes it.
#pragma once

#include "run/driver.h"
