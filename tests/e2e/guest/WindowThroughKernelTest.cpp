#include <gtest/gtest.h>

TEST(WindowThroughKernel, Placeholder) {}
