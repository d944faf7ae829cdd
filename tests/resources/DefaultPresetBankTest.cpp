#include "BinaryData.h"

#include <gtest/gtest.h>
