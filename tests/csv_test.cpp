#include "cli/csv.h"

#include <gtest/gtest.h>
