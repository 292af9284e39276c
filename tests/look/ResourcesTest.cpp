#include "look/EmbeddedResources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace res = brivane::EmbeddedResources;

TEST(EmbeddedResources, EveryNameIsFoundWithItsTerminatingZero)
{
    for (int i = 0; i < res::resourceCount; ++i)
    {
        int size = -1;
        const auto* data = res::findResourceByName(res::resourceNames[i], size);
        ASSERT_NE(data, nullptr) << res::resourceNames[i];
        EXPECT_GT(size, 0);
        EXPECT_EQ(data[size], 0) << res::resourceNames[i];
    }
}
