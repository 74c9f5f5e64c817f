// Written below.
#include <gtest/gtest.h>
