#pragma once

// A Kaldo 5 connected through the fake file-command interface with images of
// its Piano, Samp Lib and Program partitions, in that order.

#include "External/Brusk/FileManager/Rules/tests/FakeInstrument.h"

namespace FeatureTests
{
inline void ConnectKaldo5(RulesTests::CFakeCommand& command)
{
    RulesTests::UseKaldo5();
    for (const wchar_t* name : {L"Piano", L"Samp Lib", L"Program"})
        command.AddImage(name);
    command.Connect();
}
}  // namespace FeatureTests
