#include "phase1/phase1.h"

#include <gtest/gtest.h>
