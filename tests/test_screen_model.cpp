#include <gtest/gtest.h>

#include "platform/ansi_interpreter.h"

TEST(Placeholder, Builds) { SUCCEED(); }
