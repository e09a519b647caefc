#include <gtest/gtest.h>

#include "rules/move_gen.h"
