// Shared test helpers: a fresh state record, output capture, a GL window under Xvfb.
#pragma once
#include <gtest/gtest.h>
#include "core/npdata.h"
