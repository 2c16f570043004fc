#pragma once
// A higher layer including a lower one and itself: allowed.
#include "High/Other.h"
#include "Low/Low.h"
