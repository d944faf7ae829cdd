#include "BinaryData.h"

#include <gtest/gtest.h>

TEST (BinaryData, HoldsFortyEightResources)
{
    EXPECT_EQ (BinaryData::namedResourceListSize, 48);
}
