#pragma once

// The fake file-command interface with the connected model set to a Kaldo 5
// of OS 1.20 (piano kind 5.x, dedicated piano banks) whose partitions are
// looked up by these names.

#include "External/Brusk/FileManager/Rules/tests/FakeCommand.h"

#include <gtest/gtest.h>

namespace RulesTests
{
// Kaldo 5 at OS 1.20: Piano (tpno 5.x, dedicated banks), Samp Lib, Program.
inline void UseKaldo5()
{
    ASSERT_EQ(Brusk::Product::Set(Brusk::Product::SCaps{39, 120, 400, 9, 1}), 0);
    ASSERT_EQ(Brusk::Product::Get()->GetName(), wxS("Tavlo Kaldo 5"));
}
}  // namespace RulesTests
